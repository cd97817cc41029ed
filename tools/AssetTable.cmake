# mzx_add_asset_table(<target> <page build folder> [QUICK]): a static library whose
# AssetTable::embedded() serves every file of the folder, rebuilt when a file of it changes.
# QUICK (test pages) trades size for compression time. A second call for the same folder names
# the first table instead of compressing it again.
function(mzx_add_asset_table target folder)
  cmake_parse_arguments(PARSE_ARGV 2 table "QUICK" "" "")
  set(quick "")
  if(table_QUICK)
    set(quick --quick)
  endif()
  get_filename_component(folder "${folder}" ABSOLUTE)
  string(MD5 folder_key "${folder}")
  get_property(existing GLOBAL PROPERTY MZX_ASSET_TABLE_${folder_key})
  if(existing)
    add_library(${target} ALIAS ${existing})
    return()
  endif()
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "The page build ${folder} is missing: run `npm run build` first.")
  endif()

  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${folder}/*")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target})
  # Rewritten only when the list changes, so a removed file also rebuilds the table.
  string(REPLACE ";" "\n" file_list "${files}")
  file(CONFIGURE OUTPUT ${out}/files.txt CONTENT "${file_list}\n" @ONLY)
  add_custom_command(
    OUTPUT ${out}/assets.bin ${out}/asset_index.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND mzx_asset_table_generator "${folder}" ${out}/assets.bin ${out}/asset_index.cpp ${target} ${quick}
    DEPENDS mzx_asset_table_generator ${out}/files.txt ${files}
    COMMENT "Compressing the page build ${folder}"
    VERBATIM)
  set_source_files_properties(${out}/asset_index.cpp PROPERTIES OBJECT_DEPENDS ${out}/assets.bin)
  add_library(${target} STATIC ${out}/asset_index.cpp)
  target_link_libraries(${target} PUBLIC mzx_app_config)
  mzx_target_defaults(${target})
  set_property(GLOBAL PROPERTY MZX_ASSET_TABLE_${folder_key} ${target})
endfunction()
