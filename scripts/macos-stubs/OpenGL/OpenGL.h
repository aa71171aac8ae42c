// Stand-in for the macOS OpenGL framework header, for the syntax-only check of the macOS code path
// on Linux (scripts/check-macos-syntax.sh). Declares only what the plugin uses, with the
// framework's types; never linked.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _CGLContextObject* CGLContextObj;
CGLContextObj CGLGetCurrentContext(void);

#ifdef __cplusplus
}
#endif
