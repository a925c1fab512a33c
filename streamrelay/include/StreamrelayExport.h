// What streamrelay exports: the library is built with hidden symbols, and only
// the classes and functions of its public headers carry this mark.
#ifndef STREAMRELAY_EXPORT_H
#define STREAMRELAY_EXPORT_H

#define STREAMRELAY_API __attribute__((visibility("default")))

#endif
