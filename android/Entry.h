#pragma once
// The library's entry points, as the app's activity (or the desktop host, which loads the
// library at run time and looks them up by name) calls them. Declared once here so a caller's
// pointer type is the function's own type.
#include <jni.h>

extern "C" {
// Called once after loading the library, before the engine launches the application: creates
// the one GameApplication. `env` is not used.
__attribute__((visibility("default"))) void dotgame_android_app_init(JNIEnv* env);
// Prints the picture catalogue as JSON on standard output; needs no engine. Returns 0.
__attribute__((visibility("default"))) int dotgame_list_pictures(void);
// The assets the game will open soon, one a line (a line ending in '/' is a whole folder), for a
// host that fetches them ahead; the engine must be running. Valid until the next call.
__attribute__((visibility("default"))) const char* dotgame_upcoming_assets(void);
}
