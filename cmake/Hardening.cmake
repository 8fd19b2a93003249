# Optimised builds get Debian's hardening flags (those dpkg-buildflags gives a package):
# fortified libc calls, stack protector, read-only relocations bound at start.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT ZELMO_SANITIZE AND NOT ZELMO_FUZZ)
    add_compile_options ($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>
                         $<$<NOT:$<CONFIG:Debug>>:-fstack-protector-strong>)
    add_link_options ($<$<NOT:$<CONFIG:Debug>>:LINKER:-z,relro,-z,now>)
endif()
