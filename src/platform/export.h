// export.h
//
// TOLVANE_EXPORT marks what the shared library libtolvane shows to a host
// program: the public class, the platform types it takes and answers, the
// object registry, the UI hosts and the in-process server entry points.
// Every layer is compiled with hidden visibility (inline functions hidden
// too), so a class or function without the mark stays inside the library
// and its name is not in the library's dynamic symbol table.
//
// The same objects go into the static layers that the program and the tests
// link, where the mark changes nothing.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define TOLVANE_EXPORT __attribute__((visibility("default")))
#else
#define TOLVANE_EXPORT
#endif
