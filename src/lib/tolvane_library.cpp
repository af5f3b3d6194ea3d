// The shared library's own translation unit: its content comes whole from
// the component and services archives (see CMakeLists.txt).
