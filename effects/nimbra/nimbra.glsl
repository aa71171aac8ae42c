// Nimbra effect body. Stage version: draws the host's picture unchanged until the halo lands.
// In: i_uv (input texture coordinate). Out: fragColor, premultiplied.
void main()
{
    fragColor = texture(inputTexture, i_uv);
}
