/*
 * Compiles and links GL programs and shares them through a process-wide list of reference-counted
 * entries, each tied to one context and one exact set of sources. SharedProgram::compile first
 * runs the optional filter, then searches the list under its mutex, and on a miss compiles outside
 * the lock with compileAndLink before appending a new entry. release drops one reference and
 * deletes the GL program only when the count reaches zero, after the mutex is unlocked. Failures
 * go through reportFailure, which prefers the locator's annotated log over the driver's raw text.
 */
#include "gl/ProgramCache.h"

#include "gl/HostStateGuard.h"
#include "gl/ShaderLog.h"
#include "platform/Platform.h"

#include <atomic>
#include <cassert>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace gl {
namespace {

// One shared program: users counts live SharedProgram references, starting at 1 for the one that
// created it; program is set to 0 once GL no longer knows the name, so the entry is never reused
// or deleted.
struct CacheEntry {
    platform::ContextKey context = 0;
    ProgramSources key;
    GLuint program = 0;
    int users = 1;
};

// Created on first use and never destroyed: instances may release programs during process exit.
struct Cache {
    std::mutex mutex;
    std::list<std::unique_ptr<CacheEntry>> entries;
};

Cache& cache() {
    static Cache* instance = new Cache();
    return *instance;
}

std::atomic<unsigned long> gProgramsCompiled{0};
std::atomic<CompileFilter> gCompileFilter{nullptr};

// Every field takes part, so two sources that differ only in feedback varyings or in having a
// geometry stage get separate programs.
bool sameKey(const ProgramSources& a, const ProgramSources& b) {
    return a.vertex == b.vertex && a.geometry == b.geometry && a.fragment == b.fragment &&
           a.feedbackVaryings == b.feedbackVaryings;
}

// The info log of a shader or program, read with the matching pair of GL queries.
template <typename GetIv, typename GetLog>
std::string infoLog(GLuint object, GetIv getIv, GetLog getLog) {
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    // At least one byte is allocated so data() points at a buffer GL may write; written excludes
    // the terminator, so a reported length of 12 ends as an 11-character string.
    std::string log(static_cast<size_t>(length > 1 ? length : 1), '\0');
    GLsizei written = 0;
    getLog(object, static_cast<GLsizei>(log.size()), &written, log.data());
    log.resize(static_cast<size_t>(written));
    return log;
}

std::string shaderLog(GLuint shader) { return infoLog(shader, glGetShaderiv, glGetShaderInfoLog); }
std::string programLog(GLuint program) { return infoLog(program, glGetProgramiv, glGetProgramInfoLog); }

void reportFailure(std::string_view prefix, const std::string& driverLog, const ErrorLocator& locateErrors) {
    // The locator returns the driver's log with each error line's place in the assembled text added.
    const std::string located = locateErrors ? locateErrors(driverLog) : std::string();
    logShaderError(prefix, located.empty() ? driverLog : located);
}

// Compiles one stage; 0 on failure (logged).
GLuint compileStage(GLenum type, const std::string& text, std::string_view errorPrefix,
                    const ErrorLocator& locateErrors) {
    const GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    const GLchar* sources[] = {text.c_str()};
    // Passing the length makes GL read exactly text.size() characters rather than depending on a
    // terminator.
    const GLint lengths[] = {static_cast<GLint>(text.size())};
    glShaderSource(shader, 1, sources, lengths);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        reportFailure(errorPrefix, shaderLog(shader), locateErrors);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint compileAndLink(const ProgramSources& sources, const ErrorLocator& locateErrors) {
    struct Stage {
        GLenum type;
        const std::string* text;
        const char* prefix;
    };
    const Stage stages[] = {
        {GL_VERTEX_SHADER, &sources.vertex, "Vertex Shader error: "},
        {GL_GEOMETRY_SHADER, &sources.geometry, "Geometry Shader error: "},
        {GL_FRAGMENT_SHADER, &sources.fragment, "Fragment Shader error: "},
    };
    std::vector<GLuint> shaders;
    // Detaching is needed only once shaders were attached to a program; with 0 the shaders are
    // just deleted.
    auto deleteShaders = [&shaders](GLuint program) {
        for (GLuint shader : shaders) {
            if (program != 0) glDetachShader(program, shader);
            glDeleteShader(shader);
        }
        shaders.clear();
    };
    for (const Stage& stage : stages) {
        // An empty text skips its stage, which is how a program with no geometry stage is built.
        if (stage.text->empty()) continue;
        const GLuint shader = compileStage(stage.type, *stage.text, stage.prefix, locateErrors);
        if (shader == 0) {
            deleteShaders(0);
            return 0;
        }
        shaders.push_back(shader);
    }

    const GLuint program = glCreateProgram();
    if (program == 0) {
        deleteShaders(0);
        return 0;
    }
    for (GLuint shader : shaders) glAttachShader(program, shader);
    // Varyings only take effect at the next link, so they are set between attaching and
    // glLinkProgram.
    if (!sources.feedbackVaryings.empty()) {
        std::vector<const GLchar*> names;
        for (const std::string& name : sources.feedbackVaryings) names.push_back(name.c_str());
        glTransformFeedbackVaryings(program, static_cast<GLsizei>(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        reportFailure("Fragment Shader error: ", programLog(program), locateErrors);
        deleteShaders(program);
        glDeleteProgram(program);
        return 0;
    }
    // After a good link the program keeps the compiled code, so the shader objects are detached
    // and deleted here too.
    deleteShaders(program);
    gProgramsCompiled.fetch_add(1, std::memory_order_relaxed);
    return program;
}

}  // namespace

void setCompileFilter(CompileFilter filter) { gCompileFilter.store(filter); }

unsigned long programsCompiled() { return gProgramsCompiled.load(std::memory_order_relaxed); }

SharedProgram::~SharedProgram() { assert(mEntry == nullptr && "shared program not released"); }

SharedProgram::SharedProgram(SharedProgram&& other) noexcept
    : mEntry(std::exchange(other.mEntry, nullptr)), mProgram(std::exchange(other.mProgram, 0)) {}

SharedProgram& SharedProgram::operator=(SharedProgram&& other) noexcept {
    if (this != &other) {
        // The reference this object already holds is given back before it takes over the other's,
        // so assigning never leaks a count.
        release();
        mEntry = std::exchange(other.mEntry, nullptr);
        mProgram = std::exchange(other.mProgram, 0);
    }
    return *this;
}

bool SharedProgram::compile(const ProgramSources& sources, const ErrorLocator& locateErrors) {
    if (sources.vertex.empty()) return false;
    if (sources.fragment.empty() && sources.feedbackVaryings.empty()) return false;
    // Release comes after the input checks, which is why a rejected source leaves the held program
    // in place.
    release();
    if (const CompileFilter filter = gCompileFilter.load(); filter != nullptr && !filter(sources)) {
        reportFailure("Fragment Shader error: ", "the source was refused (compile filter)", locateErrors);
        return false;
    }

    const platform::ContextKey context = platform::currentGlContext();
    Cache& shared = cache();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        for (const auto& entry : shared.entries) {
            // Entries of other contexts are passed over even for equal sources, because GL program
            // names belong to the context that made them.
            if (entry->context != context || entry->program == 0 || !sameKey(entry->key, sources)) continue;
            if (glIsProgram(entry->program) != GL_TRUE) {
                // Deleted behind the cache's back: its name may be reused for something else, so
                // the entry must never delete it.
                entry->program = 0;
                continue;
            }
            ++entry->users;
            mEntry = entry.get();
            mProgram = entry->program;
            return true;
        }
    }

    // GL compiles without the mutex held, so other threads can use the cache meanwhile; the lock
    // is taken again only to append the new entry.
    const GLuint program = compileAndLink(sources, locateErrors);
    if (program == 0) return false;

    auto entry = std::make_unique<CacheEntry>();
    entry->context = context;
    entry->key = sources;
    entry->program = program;
    mEntry = entry.get();
    mProgram = program;
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.entries.push_back(std::move(entry));
    return true;
}

void SharedProgram::release() {
    if (mEntry == nullptr) {
        mProgram = 0;
        return;
    }
    // The name is taken out under the lock and deleted after it is released, keeping GL calls
    // outside the mutex.
    GLuint programToDelete = 0;
    {
        Cache& shared = cache();
        std::lock_guard<std::mutex> lock(shared.mutex);
        for (auto it = shared.entries.begin(); it != shared.entries.end(); ++it) {
            if (it->get() != mEntry) continue;
            if (--(*it)->users <= 0) {
                programToDelete = (*it)->program;
                shared.entries.erase(it);
            }
            break;
        }
    }
    // An entry whose program was zeroed after a failed glIsProgram check deletes nothing, and a
    // name already deleted elsewhere is not deleted again.
    if (programToDelete != 0 && glIsProgram(programToDelete) == GL_TRUE) {
        glDeleteProgram(programToDelete);
        HostStateGuard::objectDeleted(HostStateGuard::Kind::Program, programToDelete);
    }
    mEntry = nullptr;
    mProgram = 0;
}

}  // namespace gl
