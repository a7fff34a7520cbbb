# Whether the compiler offers libFuzzer (Clang does, GCC does not). Each fuzz
# target's folder includes this and adds its target only when it does.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
check_cxx_source_compiles([[
  #include <cstddef>
  #include <cstdint>
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]] AVISHOW_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

# avishow_fuzz_target(<name> <sources...>): a libFuzzer program with
# AddressSanitizer and UndefinedBehaviorSanitizer. The libraries it links
# are covered when the whole build has -fsanitize=fuzzer-no-link, as
# scripts/fuzz configures it.
function(avishow_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${AVISHOW_API_INCLUDE} ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
