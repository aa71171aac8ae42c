// The Windows side of PngIO: the Windows Imaging Component, which every Windows since Vista ships
// (and Wine implements), so the host needs no PNG library of its own there. Pixels cross WIC as
// 32bppBGRA with straight alpha, the one 8-bit RGBA layout its PNG encoder and its format
// converter both take everywhere; only the channel order is swapped here.
#include "tools/ffgl-host/PngCodec.h"

#include "tools/ffgl-host/WindowsApi.h"
// wincodec.h needs windows.h first.
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <exception>
#include <utility>

#include "tools/ffgl-host/WindowsText.h"

namespace ffglhost {
namespace {

using Microsoft::WRL::ComPtr;

// COM for the calling thread while a file is read or written. A thread that already has COM in
// the other apartment model keeps it (RPC_E_CHANGED_MODE), which WIC accepts just the same.
class ComScope {
public:
    ComScope() : mResult(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(mResult)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    bool usable() const { return SUCCEEDED(mResult) || mResult == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return mResult; }

private:
    HRESULT mResult;
};

std::string hresultText(HRESULT result) { return windowsErrorText(static_cast<unsigned long>(result)); }

void swapRedAndBlue(std::vector<std::uint8_t>& pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

// One step of reading or writing: `what` failed when `result` is a failure.
bool succeeded(HRESULT result, const std::string& path, const char* what, std::string& error) {
    if (SUCCEEDED(result)) return true;
    error = path + ": " + what + ": " + hresultText(result);
    return false;
}

bool makeFactory(const ComScope& com, const std::string& path, ComPtr<IWICImagingFactory>& factory,
                 std::string& error) {
    if (!com.usable()) {
        error = path + ": COM does not start: " + hresultText(com.result());
        return false;
    }
    return succeeded(
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.GetAddressOf())),
        path, "the Windows Imaging Component is not available", error);
}

bool widePath(const std::string& path, std::wstring& out, std::string& error) {
    try {
        out = wideFromUtf8(path);
        return true;
    } catch (const std::exception& e) {
        error = path + ": " + e.what();
        return false;
    }
}

}  // namespace

bool decodePng(const std::string& path, Image& out, std::string& error) {
    std::wstring wide;
    if (!widePath(path, wide, error)) return false;
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (!makeFactory(com, path, factory, error)) return false;
    ComPtr<IWICBitmapDecoder> decoder;
    if (!succeeded(factory->CreateDecoderFromFilename(wide.c_str(), nullptr, GENERIC_READ,
                                                      WICDecodeMetadataCacheOnDemand, decoder.GetAddressOf()),
                   path, "cannot read PNG", error)) {
        return false;
    }
    GUID container{};
    if (!succeeded(decoder->GetContainerFormat(&container), path, "cannot read PNG", error)) return false;
    if (container != GUID_ContainerFormatPng) {
        error = path + ": cannot read PNG: the file holds another image format";
        return false;
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    if (!succeeded(decoder->GetFrame(0, frame.GetAddressOf()), path, "corrupt PNG", error)) return false;
    UINT width = 0, height = 0;
    if (!succeeded(frame->GetSize(&width, &height), path, "corrupt PNG", error)) return false;
    if (!acceptablePngSize(path, width, height, error)) return false;
    ComPtr<IWICBitmapSource> converted;
    if (!succeeded(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), converted.GetAddressOf()), path,
                   "cannot convert the PNG to RGBA", error)) {
        return false;
    }
    Image image(static_cast<int>(width), static_cast<int>(height));
    const UINT stride = width * 4;
    if (!succeeded(converted->CopyPixels(nullptr, stride, static_cast<UINT>(image.rgba.size()), image.rgba.data()),
                   path, "corrupt PNG", error)) {
        return false;
    }
    swapRedAndBlue(image.rgba);
    out = std::move(image);
    return true;
}

bool encodePng(const std::string& path, const Image& straight, std::string& error) {
    std::wstring wide;
    if (!widePath(path, wide, error)) return false;
    Image bgra = straight;
    swapRedAndBlue(bgra.rgba);

    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (!makeFactory(com, path, factory, error)) return false;
    ComPtr<IWICStream> stream;
    if (!succeeded(factory->CreateStream(stream.GetAddressOf()), path, "cannot write PNG", error)) return false;
    if (!succeeded(stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE), path, "cannot write PNG", error)) {
        return false;
    }
    ComPtr<IWICBitmapEncoder> encoder;
    if (!succeeded(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf()), path,
                   "no PNG encoder", error) ||
        !succeeded(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), path, "cannot write PNG", error)) {
        return false;
    }
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (!succeeded(encoder->CreateNewFrame(frame.GetAddressOf(), options.GetAddressOf()), path, "cannot write PNG",
                   error) ||
        !succeeded(frame->Initialize(options.Get()), path, "cannot write PNG", error) ||
        !succeeded(frame->SetSize(static_cast<UINT>(straight.width), static_cast<UINT>(straight.height)), path,
                   "cannot write PNG", error)) {
        return false;
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (!succeeded(frame->SetPixelFormat(&format), path, "cannot write PNG", error)) return false;
    if (format != GUID_WICPixelFormat32bppBGRA) {
        // The encoder would convert, and might drop alpha or round: refuse rather than write other pixels.
        error = path + ": cannot write PNG: the encoder does not take 8-bit BGRA";
        return false;
    }
    const UINT stride = static_cast<UINT>(straight.width) * 4;
    if (!succeeded(frame->WritePixels(static_cast<UINT>(straight.height), stride, static_cast<UINT>(bgra.rgba.size()),
                                      bgra.rgba.data()),
                   path, "cannot write PNG", error) ||
        !succeeded(frame->Commit(), path, "cannot write PNG", error) ||
        !succeeded(encoder->Commit(), path, "cannot write PNG", error)) {
        return false;
    }
    return true;
}

}  // namespace ffglhost
