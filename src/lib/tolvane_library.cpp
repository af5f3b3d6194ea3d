// The shared library's own translation unit: its content comes whole from
// the objects of the layers (see CMakeLists.txt).
