// The GL driver's own share of a plugin's memory growth. Compiling and linking a program makes
// some drivers keep memory for good (code caches, compiler pools), so resident memory grows with
// every instance of a plugin that leaks nothing itself. To tell the two apart, the host reads back
// the shader sources of the programs an instance made and compiles and links them itself, as often
// as the plugin does: what the process grows by then is the driver's, not the plugin's.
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

    // Compiles and links every program read, then deletes it.
    void replay() const;

    int programs() const { return mProgramsSeen; }
    int programsRead() const { return static_cast<int>(mPrograms.size()); }

private:
    struct Stage {
        GLenum type = 0;
        std::string source;
    };
    std::vector<std::vector<Stage>> mPrograms;
    int mProgramsSeen = 0;
};

}  // namespace ffglhost
