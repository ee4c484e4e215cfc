#include "platform/shared_library.h"

#include <dlfcn.h>

namespace ombrisk {

void SharedLibrary::Close::operator()(void* handle) const { dlclose(handle); }

std::optional<SharedLibrary> SharedLibrary::open(const std::string& soname, std::string& error) {
  // Never unmapped, even once closed: a decoder thread may still be inside it at exit.
  void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    error = soname + " could not be loaded" + (why ? std::string(": ") + why : "");
    return std::nullopt;
  }
  SharedLibrary lib;
  lib.soname_ = soname;
  lib.handle_.reset(handle);
  return lib;
}

void* SharedLibrary::symbol(const char* name) const { return dlsym(handle_.get(), name); }

}  // namespace ombrisk
