// A resource layer carries only compiled-in files; CMake needs one translation unit for the library itself.
