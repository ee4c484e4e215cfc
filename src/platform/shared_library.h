#pragma once
// A system library opened by its soname when first needed, instead of at program start: the
// HEIF and AVIF codec chains are large, and most runs never touch them.
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ombrisk {

class SharedLibrary {
 public:
  // Nothing on failure, with `error` saying which library and why (the loader's own words).
  static std::optional<SharedLibrary> open(const std::string& soname, std::string& error);

  // Binds `fn` to the function `name`; false, with `error` set, when the library lacks it.
  template <class Fn>
  bool bind(Fn*& fn, const char* name, std::string& error) const {
    void* found = symbol(name);
    if (!found) {
      error = soname_ + " has no " + name;
      return false;
    }
    fn = reinterpret_cast<Fn*>(found);
    return true;
  }

 private:
  struct Close {
    void operator()(void* handle) const;
  };
  void* symbol(const char* name) const;

  std::string soname_;
  std::unique_ptr<void, Close> handle_;
};

// A library's table of functions (a struct whose first member is its SharedLibrary), or why it
// could not be made.
template <class Table>
struct LoadedLibrary {
  std::optional<Table> table;
  std::string error;
};

// Opens `soname` and fills the table with `bind_all(library, table, error)`, which binds each
// function and stops at the first missing one.
template <class Table, class BindAll>
LoadedLibrary<Table> load_library(const std::string& soname, BindAll bind_all) {
  LoadedLibrary<Table> out;
  auto library = SharedLibrary::open(soname, out.error);
  if (!library) return out;
  Table table{std::move(*library)};
  if (bind_all(table.library, table, out.error)) out.table = std::move(table);
  return out;
}

}  // namespace ombrisk
