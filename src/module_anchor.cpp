// Gives every subsystem library at least one translation unit.
namespace talvoren {
namespace {
[[maybe_unused]] constexpr int module_anchor = 0;
}
}  // namespace talvoren
