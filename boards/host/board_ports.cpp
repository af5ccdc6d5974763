/*
 * Connects board handlers, which are plain functions, to the processor's port table and page map,
 * whose handlers take a context pointer. For ports, each port keeps its own BoardPortBinding in
 * the host, and the port_in and port_out trampolines receive that entry as their context. For
 * pages, board_set_page wraps each distinct pair of board handlers in a BoardPageBinding from a
 * bounded pool and installs the page_read and page_write trampolines. board_get_page goes the
 * other way: it hands out a machine handler as a generated function native_read<N> or
 * native_write<N>, which calls pool entry N. board_set_page recognises those functions by their
 * table index and restores the machine handler and context directly.
 */
#include "host/board_ports.h"

#include "machine/machine.h"

#include <array>
#include <utility>

namespace kite {

namespace {

// ctx is the port's own entry in m.boards.port_binding, installed by board_install_ports.
uint8_t port_in(void* ctx, uint8_t port) {
  return static_cast<const BoardPortBinding*>(ctx)->in(port);
}
void port_out(void* ctx, uint8_t port, uint8_t value) {
  static_cast<const BoardPortBinding*>(ctx)->out(port, value);
}
// ctx is a BoardPageBinding obtained from page_binding in board_set_page.
uint8_t page_read(void* ctx, uint16_t address) {
  return static_cast<const BoardPageBinding*>(ctx)->read(address);
}
void page_write(void* ctx, uint16_t address, uint8_t value) {
  static_cast<const BoardPageBinding*>(ctx)->write(address, value);
}

// Plain functions standing for the machine's page handlers: function N calls the handler
// kept in entry N of the running machine's pool.
template <int N> uint8_t native_read(uint16_t address) {
  // The pool is found through running_machine, because a board calls these functions with no
  // context. native_slot only appends entries, so N keeps naming the same handler until the host's
  // counts are reset.
  const NativePageRead& h = running_machine.load(std::memory_order_relaxed)->boards.native_read[N];
  return h.fn(h.ctx, address);
}
template <int N> void native_write(uint16_t address, uint8_t value) {
  const NativePageWrite& h =
      running_machine.load(std::memory_order_relaxed)->boards.native_write[N];
  h.fn(h.ctx, address, value);
}

// Entry i is native_read<i>, so index_of on a table recovers the pool index that board_get_page
// handed out.
template <int... N>
constexpr std::array<BoardPageReadHandler, sizeof...(N)>
native_read_table(std::integer_sequence<int, N...>) {
  return {&native_read<N>...};
}
template <int... N>
constexpr std::array<BoardPageWriteHandler, sizeof...(N)>
native_write_table(std::integer_sequence<int, N...>) {
  return {&native_write<N>...};
}
constexpr auto kNativeReads =
    native_read_table(std::make_integer_sequence<int, kNativePageHandlers>{});
constexpr auto kNativeWrites =
    native_write_table(std::make_integer_sequence<int, kNativePageHandlers>{});

// Linear scan; -1 for a function that is not one of the table's.
template <typename Table, typename Fn> int index_of(const Table& table, Fn fn) {
  for (size_t i = 0; i < table.size(); i++)
    if (table[i] == fn) return static_cast<int>(i);
  return -1;
}

// The pool entry for a machine handler: the one already holding it, or a new one.
template <typename Pool, typename Fn> int native_slot(Pool* pool, int& used, Fn fn, void* ctx) {
  // Handlers are shared by the pair (fn, ctx). The same function with two different contexts takes
  // two entries.
  for (int i = 0; i < used; i++)
    if (pool[i].fn == fn && pool[i].ctx == ctx) return i;
  // When the pool is full, board_get_page fails with 0 and leaves the entry untouched.
  if (used == kNativePageHandlers) return -1;
  pool[used] = {fn, ctx};
  return used++;
}

// Identical (read, write) pairs share one binding. The pool only grows until board_remove_handlers
// sets the count back to 0.
BoardPageBinding* page_binding(BoardHost& host, BoardPageReadHandler read,
                               BoardPageWriteHandler write) {
  for (int i = 0; i < host.page_bindings; i++) {
    BoardPageBinding& b = host.page_binding[i];
    if (b.read == read && b.write == write) return &b;
  }
  if (host.page_bindings == kBoardPageBindings) return nullptr;
  BoardPageBinding& b = host.page_binding[host.page_bindings++];
  b = {read, write};
  return &b;
}

} // namespace

void board_install_ports(Machine& m, uint8_t first, uint8_t count, BoardPortInHandler in,
                         BoardPortOutHandler out) {
  for (int i = 0; i < count; i++) {
    // Port numbers wrap: with first 0xFE and count 4, the ports are FE, FF, 00 and 01.
    int port = (first + i) & 0xFF;
    BoardPortBinding& b = m.boards.port_binding[port];
    // One binding per port, so a later install on the same port replaces the earlier one.
    b = {in, out};
    z80_set_port_handlers(m.cpu, port, in ? port_in : nullptr, out ? port_out : nullptr, &b);
  }
}

int board_get_page(Machine& m, BoardPageEntry& entry) {
  BoardHost& host = m.boards;
  uint8_t* data = nullptr;
  ReadHandler read = nullptr;
  WriteHandler write = nullptr;
  void* ctx = nullptr;
  // Only the low four bits select one of the 16 pages; page 0x13 means page 3.
  z80_get_page(m.cpu, static_cast<int>(entry.page & 15), &data, &read, &write, &ctx);

  BoardPageReadHandler board_read = nullptr;
  BoardPageWriteHandler board_write = nullptr;
  // page_read means board_set_page installed this page for a board, so the board's own function
  // comes back unchanged.
  if (read == page_read) {
    board_read = static_cast<const BoardPageBinding*>(ctx)->read;
  } else if (read) {
    // Any other handler belongs to the machine and is exposed through a pool entry. Read and write
    // take separate entries, so a read entry stays used even if the write pool is then full.
    int i = native_slot(host.native_read, host.native_reads, read, ctx);
    if (i < 0) return 0;
    board_read = kNativeReads[i];
  }
  if (write == page_write) {
    board_write = static_cast<const BoardPageBinding*>(ctx)->write;
  } else if (write) {
    int i = native_slot(host.native_write, host.native_writes, write, ctx);
    if (i < 0) return 0;
    board_write = kNativeWrites[i];
  }
  entry.data = data;
  entry.read = board_read;
  entry.write = board_write;
  return 1;
}

int board_set_page(Machine& m, const BoardPageEntry& entry) {
  BoardHost& host = m.boards;
  const int page = static_cast<int>(entry.page & 15);

  // A mapping the board got from board_get_page for a machine handler goes back as it was,
  // so the machine keeps recognising its own handlers.
  int r = entry.read ? index_of(kNativeReads, entry.read) : -1;
  int w = entry.write ? index_of(kNativeWrites, entry.write) : -1;
  // A direction counts as native when it is absent, or when it is a table function within the
  // pool's used count.
  bool read_native = !entry.read || (r >= 0 && r < host.native_reads);
  bool write_native = !entry.write || (w >= 0 && w < host.native_writes);
  // The processor page has a single context, so two native handlers can go back directly only when
  // they share it. For example, read entry 0 and write entry 2 with different contexts fall
  // through and are wrapped as board handlers instead.
  if (read_native && write_native && (entry.read || entry.write)) {
    void* read_ctx = entry.read ? host.native_read[r].ctx : nullptr;
    void* write_ctx = entry.write ? host.native_write[w].ctx : nullptr;
    if (!entry.read || !entry.write || read_ctx == write_ctx) {
      z80_set_page(m.cpu, page, entry.data, entry.read ? host.native_read[r].fn : nullptr,
                   entry.write ? host.native_write[w].fn : nullptr,
                   entry.read ? read_ctx : write_ctx);
      return 1;
    }
  }

  // A page with neither handler is plain memory and needs no binding.
  if (!entry.read && !entry.write) {
    z80_set_page(m.cpu, page, entry.data, nullptr, nullptr);
    return 1;
  }
  BoardPageBinding* b = page_binding(host, entry.read, entry.write);
  // Fails when the binding pool is full and this pair is new.
  if (!b) return 0;
  z80_set_page(m.cpu, page, entry.data, entry.read ? page_read : nullptr,
               entry.write ? page_write : nullptr, b);
  return 1;
}

// A port or page is cleared in both directions when either direction runs a board trampoline.
void board_remove_handlers(Machine& m) {
  for (int port = 0; port < 256; port++) {
    InHandler in = nullptr;
    OutHandler out = nullptr;
    z80_get_port_handlers(m.cpu, port, &in, &out);
    if (in == port_in || out == port_out) z80_set_port_handlers(m.cpu, port, nullptr, nullptr);
  }
  for (int page = 0; page < 16; page++) {
    ReadHandler read = nullptr;
    WriteHandler write = nullptr;
    z80_get_page(m.cpu, page, nullptr, &read, &write);
    if (read == page_read || write == page_write)
      z80_set_page(m.cpu, page, nullptr, nullptr, nullptr);
  }
  // No page refers to a binding any more, so the pool starts over; the native pools are left as
  // they are.
  m.boards.page_bindings = 0;
}

} // namespace kite
