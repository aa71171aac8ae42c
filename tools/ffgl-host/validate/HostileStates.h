// GL state a careless host leaves behind when it calls a plugin: odd bindings on every kind of
// binding point, raster state switched on, pixel store changed. Each is a named way to set up the
// context before a call; a plugin must draw the same picture under it and put it back as it was.
#pragma once

#include <glad/gl.h>

#include <functional>
#include <string>
#include <vector>

namespace ffglhost {

// The host's own objects the states bind. Made in the current context, deleted with it current.
class HostileObjects {
public:
    HostileObjects();
    ~HostileObjects();
    HostileObjects(const HostileObjects&) = delete;
    HostileObjects& operator=(const HostileObjects&) = delete;

    GLuint texture = 0, sampler = 0, vertexArray = 0, program = 0, buffer = 0, framebuffer = 0;
};

struct HostileState {
    std::string name;
    std::function<void()> apply;  // sets the state on top of whatever is current
};

// The states, each binding `objects`; the last one is all of them at once.
std::vector<HostileState> hostileStates(const HostileObjects& objects);

// Puts every piece of state the hostile states touch back to GL's defaults.
void resetHostileState();

}  // namespace ffglhost
