#include "tests/platform/dxgi_standin/com_table.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace standin {
namespace {

template <size_t Slot>
void Unserved() {
  std::fprintf(stderr, "dxgi stand-in: a caller used method slot %u, which it does not serve\n",
               static_cast<unsigned>(Slot));
  std::fflush(stderr);
  std::abort();
}

template <size_t... Slots>
std::array<const void*, sizeof...(Slots)> MakeUnserved(std::index_sequence<Slots...>) {
  return {reinterpret_cast<const void*>(&Unserved<Slots>)...};
}

}  // namespace

const void* UnservedSlot(size_t slot) {
  static const auto kAll = MakeUnserved(std::make_index_sequence<kMaxSlots>());
  return kAll[slot];
}

}  // namespace standin
