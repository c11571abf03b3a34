# The hardening Debian builds its packages with, in the build's own flags so that every build
# (and every package made from one) has it: position-independent executables, the stack
# protector, fortified string and memory functions, and relocations resolved and made read-only
# at start-up (RELRO with BIND_NOW). The sanitizer build leaves out the fortified functions,
# whose checks the sanitizers make themselves.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
if(NOT GRISP_SANITIZE)
  # The fortified functions need the optimizer; a Debug build has none.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
