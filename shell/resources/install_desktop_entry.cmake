# Run by `cmake --install`: writes the product's desktop entry for the prefix being installed
# into, then lets the desktop's caches know of it when their tools are there.

function(absolute_under prefix path out)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${prefix}/${path}" PARENT_SCOPE)
  endif()
endfunction()

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
absolute_under("${prefix}" "${MZX_PROGRAM}" program)
absolute_under("${prefix}" "${MZX_APPLICATIONS}" applications)
absolute_under("${prefix}" "${MZX_ICONS}" icons)
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a line break")
endif()

# Exec holds one quoted argument: `"`, `` ` ``, `$` and `\` are escaped within the quotes, and
# each backslash is escaped again as a desktop-entry string; `%` is doubled so that it stays no
# field code.
string(REPLACE "\\" "\\\\\\\\" exec "${program}")
string(REPLACE "\"" "\\\\\"" exec "${exec}")
string(REPLACE "`" "\\\\`" exec "${exec}")
string(REPLACE "$" "\\\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(MZX_DESKTOP_EXEC "\"${exec}\"")

set(entry "$ENV{DESTDIR}${applications}/${MZX_BUNDLE_IDENTIFIER}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${MZX_DESKTOP_TEMPLATE}" "${entry}" @ONLY)

# A staged install (DESTDIR) leaves the caches to the package that installs it.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(update_desktop_database update-desktop-database)
if(update_desktop_database)
  execute_process(COMMAND "${update_desktop_database}" -q "${applications}")
endif()
find_program(update_icon_cache gtk-update-icon-cache)
if(update_icon_cache AND EXISTS "${icons}")
  execute_process(COMMAND "${update_icon_cache}" -q -f -t "${icons}")
endif()
