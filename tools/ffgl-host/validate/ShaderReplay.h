// The GL driver's own share of a plugin's memory growth. Compiling and linking a program makes
// some drivers keep memory for good (code caches, compiler pools), so resident memory grows with
// every instance of a plugin that leaks nothing itself. To tell the two apart, the host reads back
// the shader sources of the programs an instance made and compiles and links them itself, as often
// as the plugin does: what the process grows by then is the driver's, not the plugin's. A program
// whose shaders were detached after linking cannot be read back; a stand-in of medium size (some
// hundred instructions) is compiled in its place.
#pragma once

#include <glad/gl.h>

#include <set>
#include <string>
#include <vector>

namespace ffglhost {

// The names of the programs alive in the current context, up to `maxName`.
std::set<GLuint> livePrograms(GLuint maxName);

class ShaderReplay {
public:
    // The shaders of each program alive now that is not in `before` (the programs of an instance
    // just made). A program whose shaders were detached after linking has no sources to read.
    static ShaderReplay capture(const std::set<GLuint>& before, GLuint maxName);

    // Compiles and links every program read (or its stand-in), then deletes it.
    void replay() const;

    int programs() const { return static_cast<int>(mPrograms.size()); }
    int standIns() const { return mStandIns; }

private:
    struct Stage {
        GLenum type = 0;
        std::string source;
    };
    static std::vector<Stage> standIn();
    std::vector<std::vector<Stage>> mPrograms;
    int mStandIns = 0;
};

}  // namespace ffglhost
