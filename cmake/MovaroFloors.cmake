# The layer order of the libraries, lowest floor first. A library may link
# libraries on its own floor or below, never one above: configuring fails on
# an upward link, and on a library that has no floor.
set(MOVARO_FLOORS
  "platform: platform platform_media platform_ui platform_ui_power platform_ui_display platform_updater resources"
  "toolkit: toolkit log_mask"
  "servicelink: messages servicelink"
  "settings: settings settings_log_channel"
  "net: net_url net"
  "services: diagnostics site_json site_replies site_text site"
  "watch: HTTPClient webdav_model webdav"
  "audio: music_track_metadata music_audio"
  "library: music_playlists music_library"
  "sync: music_jspf music_sync"
  "device: music_device"
  "context: music_context music_window_rules"
  "widgets: uikit settings_ui diagnostics_ui"
  "screens: music_ui_kit music_ui music_ui_window webview_bridge webview"
  "app: app_handoff app_commands app setup")

# The libraries a target links, PUBLIC and PRIVATE alike, as target names.
function(movaro_linked_targets target out)
  get_target_property(type ${target} TYPE)
  set(items "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND items ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND items ${interface})
  endif()
  set(names "")
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(TARGET ${item})
      list(APPEND names ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Checks every library of the given folders against MOVARO_FLOORS.
function(movaro_check_floors)
  set(index 0)
  foreach(entry IN LISTS MOVARO_FLOORS)
    string(REGEX MATCH "^([a-z_]+): (.*)$" matched "${entry}")
    set(floor_name ${CMAKE_MATCH_1})
    string(REPLACE " " ";" members "${CMAKE_MATCH_2}")
    foreach(library IN LISTS members)
      set(floor_of_${library} ${index})
      set(floor_name_of_${library} ${floor_name})
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()

  set(problems "")
  foreach(dir IN LISTS ARGN)
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "_LIBRARY$")
        continue()
      endif()
      if(NOT DEFINED floor_of_${target})
        list(APPEND problems "${target} (${dir}) has no floor")
        continue()
      endif()
      movaro_linked_targets(${target} linked)
      foreach(other IN LISTS linked)
        if(DEFINED floor_of_${other} AND floor_of_${other} GREATER floor_of_${target})
          list(APPEND problems
            "${target} (floor ${floor_name_of_${target}}) links ${other} (floor ${floor_name_of_${other}})")
        endif()
      endforeach()
    endforeach()
  endforeach()

  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Libraries out of the layer order (cmake/MovaroFloors.cmake):\n  ${text}")
  endif()
endfunction()
