// The resources of this library are registered by Qt's generated initialisers; this file gives the
// library a translation unit of its own.
namespace tolvane::resources {
int anchor() { return 0; }
} // namespace tolvane::resources
