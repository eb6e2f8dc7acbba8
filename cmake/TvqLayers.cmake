# The layer order of the libraries, lowest first: one line a rank, the libraries of a rank beside
# each other (names without the "tvq_" prefix; a library of a sub-folder is <folder>_<sub>). A library
# may link and include only libraries of a lower rank; a call the other way goes through an
# interface of the lower folder that a higher one implements. The deliverables apart (the plug-in,
# the online-services library and the vision library) may use the layer, and no layered library
# may use them.
set(TVQ_LAYER_RANKS
  "platform_kernel"
  "platform_gdi"
  "platform_gdiplus platform_display"
  "platform_user"
  "platform_comctl platform_ole platform_spool platform_mapi platform_devices"
  "platform_media platform_imapi"
  "platform_shell"
  "platform_comdlg"
  "platform"
  "base"
  "image featprobe"
  "imagefile"
  "editor"
  "formats"
  "ui"
  "appstate"
  "effects editor_objects media scan32"
  "editor_quickfix"
  "fileinfo"
  "viewer"
  "fileops"
  "browser"
  "settings tools_wizard exchange"
  "tools_batch"
  "tools_creative tools_organise"
  "app")
set(TVQ_LAYER_APART dds online online_objects vision)
# Headers that belong to a library other than their folder's: the shared state of the application
# lives in app/ but is the small library below every application folder (the product's names with
# it), the record of a folder's file is the browser's but every list of files holds it, and the printer
# of the foundation draws pictures, so it is the image library's.
set(TVQ_LAYER_HEADER_OWNERS
  "app/AppState.h=appstate"
  "app/AppMessages.h=appstate"
  "app/AppCommands.h=appstate"
  "app/AppLog.h=appstate"
  "app/ProductNames.h=appstate"
  "app/ScanExchange.h=appstate"
  "browser/FileEntry.h=appstate"
  "base/NPrinter.h=image")

# The folder that holds a library's sources: platform_user -> platform/user.
function(tvq_layer_folder library out)
  string(REPLACE "_" "/" folder "${library}")
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# The library that an include path such as "platform/user/Window.h" or "ui/NSkin.h" belongs to, or
# empty for anything that is not one of ours.
function(tvq_layer_of_include path known out)
  set(result "")
  foreach(owner IN LISTS TVQ_LAYER_HEADER_OWNERS)
    if(owner MATCHES "^(.+)=(.+)$" AND path STREQUAL CMAKE_MATCH_1)
      set(${out} ${CMAKE_MATCH_2} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(path MATCHES "^([a-z0-9]+)/([a-z0-9]+)/")
    set(two "${CMAKE_MATCH_1}_${CMAKE_MATCH_2}")
    if(two IN_LIST known)
      set(result ${two})
    endif()
  endif()
  if(NOT result AND path MATCHES "^([a-z0-9]+)/")
    if(CMAKE_MATCH_1 IN_LIST known)
      set(result ${CMAKE_MATCH_1})
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Fails the configuration when a library of the table links or includes one of a higher or equal
# rank (other than itself), or a deliverable apart.
function(tvq_check_layers)
  set(rank 0)
  set(known)
  foreach(line IN LISTS TVQ_LAYER_RANKS)
    string(REPLACE " " ";" names "${line}")
    foreach(name IN LISTS names)
      set(rank_${name} ${rank})
      list(APPEND known ${name})
    endforeach()
    math(EXPR rank "${rank} + 1")
  endforeach()
  foreach(name IN LISTS TVQ_LAYER_APART)
    set(rank_${name} 1000)
    list(APPEND known ${name})
  endforeach()

  set(faults "")
  foreach(library IN LISTS known)
    if(NOT TARGET tvq_${library} OR library IN_LIST TVQ_LAYER_APART)
      continue()
    endif()
    set(own ${rank_${library}})
    # The libraries it links.
    get_target_property(type tvq_${library} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links tvq_${library} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links tvq_${library} LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      if(link MATCHES "^tvq_(.+)$" AND CMAKE_MATCH_1 IN_LIST known)
        set(other ${CMAKE_MATCH_1})
        if(NOT other STREQUAL library AND rank_${other} GREATER_EQUAL own)
          string(APPEND faults "  tvq_${library} links tvq_${other}\n")
        endif()
      endif()
    endforeach()
    # The headers its files include.
    tvq_layer_folder(${library} folder)
    file(GLOB files ${TVQ_ROOT}/${folder}/*.h ${TVQ_ROOT}/${folder}/*.cpp)
    foreach(file IN LISTS files)
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" path "${line}")
        tvq_layer_of_include("${path}" "${known}" other)
        if(other AND NOT other STREQUAL library AND rank_${other} GREATER_EQUAL own)
          file(RELATIVE_PATH shown ${TVQ_ROOT} ${file})
          string(APPEND faults "  ${shown} includes ${path}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    message(FATAL_ERROR "A library uses one above it in the layer order (cmake/TvqLayers.cmake):\n${faults}")
  endif()
endfunction()

# The sources are listed, not globbed: this check fails the configuration when a .cpp file of the
# tree is in no target, so that a file added without its line (a test that would never run) is
# found at once. It runs where every target is defined: with the tests and the benchmarks.
function(tvq_collect_sources directory out)
  set(found ${${out}})
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(base ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^\\$<")
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${base})
        list(APPEND found ${source})
      endif()
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tvq_collect_sources(${subdirectory} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tvq_check_sources)
  if(NOT TVQ_TESTS OR NOT TVQ_BENCH OR TVQ_FUZZ)
    return()
  endif()
  set(listed)
  tvq_collect_sources(${TVQ_ROOT} listed)
  file(GLOB_RECURSE present RELATIVE ${TVQ_ROOT} ${TVQ_ROOT}/*.cpp)
  set(faults "")
  foreach(file IN LISTS present)
    if(file MATCHES "^build" OR file MATCHES "/corpus/")
      continue()
    endif()
    if(NOT ${TVQ_ROOT}/${file} IN_LIST listed)
      string(APPEND faults "  ${file}\n")
    endif()
  endforeach()
  if(faults)
    message(FATAL_ERROR "Sources in no target (list them in their folder's CMakeLists.txt):\n${faults}")
  endif()
endfunction()
