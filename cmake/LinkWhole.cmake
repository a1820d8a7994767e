# rs_link_whole(<target> <library>...): links the libraries whole. Component types and field
# decoders register themselves from static initialisers, which a plain static link would drop when
# nothing else in their file is used (a scene file may be a type's only user).
function(rs_link_whole target)
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${ARGN} -Wl,--no-whole-archive)
endfunction()
