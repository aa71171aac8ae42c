// `ffgl-host info PLUGIN`: load a plugin and print what it says about itself.
#pragma once

#include <ostream>
#include <string>

namespace ffglhost {

struct InfoJob {
    std::string pluginPath;
    bool json = false;
    // Also make a GL context and one instance, to ask the questions only an instance answers
    // (display names). Off by default so info works on machines without GL.
    bool withInstance = false;
};

// Runs the host's describe sequence (0, 34, queries, 2; with an instance 18 ... 19 before 2) and
// writes the report to `out`. False with a message in `error` when the plugin cannot be loaded,
// rejects initialise, or an instance was asked for and could not be made.
bool runInfo(const InfoJob& job, std::ostream& out, std::string& error);

}  // namespace ffglhost
