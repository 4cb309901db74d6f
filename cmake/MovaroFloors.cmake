# The layer order of the libraries, lowest floor first. A library may link
# libraries on its own floor or below, never one above: configuring fails on
# an upward link, and on a library that has no floor.
set(MOVARO_FLOORS
  "platform: platform platform_media platform_updater"
  "window: platform_ui platform_ui_power platform_ui_display resources"
  "toolkit: toolkit log_mask"
  "servicelink: messages service_pipe servicelink"
  "settings: settings settings_log_channel"
  "net: net_url net"
  "services: diagnostics site_json site_replies site_text site"
  "watch: HTTPClient webdav_model webdav_client webdav"
  "audio: music_track_metadata music_audio"
  "library: music_playlists music_library"
  "texts: music_texts"
  "sync: music_jspf music_watchlibrary music_sync"
  "device: music_device"
  "context: music_context music_window_rules"
  "widgets: uikit settings_ui diagnostics_ui"
  "screen_kit: music_ui_kit"
  "screen_base: music_ui_base"
  "screens: music_ui music_ui_window webview_bridge webview"
  "screen_adapters: music_ui_adapters"
  "app: app_handoff app_commands app setup")

# The floors are weighed as well as ranked: what a library carries from outside
# is what it links and what the libraries it links carry, since a static
# library hands its private links to every program above it. Every floor may
# carry the light packages; each floor names the heavier ones its libraries
# may carry (a trailing * stands for any name that begins so), and
# configuring fails on any other.
set(MOVARO_LIGHT_PACKAGES
  Threads::Threads Boost::* OpenSSL::Crypto OpenSSL::SSL JsonCpp::JsonCpp pugixml::pugixml ZLIB::ZLIB)
set(MOVARO_FLOOR_PACKAGES
  "platform: CURL::libcurl PkgConfig::FFMPEG ReplayGain::ReplayGain"
  "window: Qt6::Core Qt6::DBus Qt6::Gui X11::X11"
  "toolkit:"
  "servicelink: protobuf::libprotobuf-lite"
  "settings: protobuf::libprotobuf-lite"
  "net: CURL::libcurl protobuf::libprotobuf-lite"
  "services: CURL::libcurl protobuf::libprotobuf-lite"
  "watch: CURL::libcurl protobuf::libprotobuf-lite"
  "audio: PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain"
  "library: PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui"
  "texts: PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui"
  "sync: CURL::libcurl protobuf::libprotobuf-lite PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui"
  "device: CURL::libcurl protobuf::libprotobuf-lite PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui"
  "context: CURL::libcurl protobuf::libprotobuf-lite PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui"
  "widgets: CURL::libcurl protobuf::libprotobuf-lite PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui Qt6::Widgets X11::X11"
  "screen_kit: CURL::libcurl protobuf::libprotobuf-lite PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui Qt6::Widgets X11::X11"
  "screen_base: CURL::libcurl protobuf::libprotobuf-lite PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui Qt6::Widgets X11::X11"
  "screens: CURL::libcurl protobuf::libprotobuf-lite PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui Qt6::Widgets X11::X11 Qt6::DBus Qt6::WebEngine*"
  "screen_adapters: CURL::libcurl protobuf::libprotobuf-lite PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui Qt6::Widgets X11::X11 Qt6::DBus Qt6::WebEngine*"
  "app: CURL::libcurl protobuf::libprotobuf-lite PkgConfig::FFMPEG PkgConfig::SBC ReplayGain::ReplayGain Qt6::Core Qt6::Gui Qt6::Widgets X11::X11 Qt6::DBus Qt6::WebEngine*")

# What a target links, PUBLIC and PRIVATE alike: targets and plain names.
function(movaro_link_items target out)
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
    if(NOT item MATCHES "^(-|\\$<)")
      list(APPEND names ${item})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The libraries a target links, PUBLIC and PRIVATE alike, as target names.
function(movaro_linked_targets target out)
  movaro_link_items(${target} items)
  set(names "")
  foreach(item IN LISTS items)
    if(TARGET ${item})
      list(APPEND names ${item})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The outside packages a library carries, and beside each (same position) the
# library of ours that links it.
function(movaro_carried_packages target out_packages out_vias)
  set(pending ${target})
  set(seen ${target})
  set(packages "")
  set(vias "")
  while(pending)
    list(POP_FRONT pending current)
    movaro_link_items(${current} items)
    foreach(item IN LISTS items)
      set(ours FALSE)
      if(TARGET ${item})
        get_target_property(imported ${item} IMPORTED)
        if(NOT imported)
          set(ours TRUE)
        endif()
      endif()
      if(ours)
        if(NOT item IN_LIST seen)
          list(APPEND seen ${item})
          list(APPEND pending ${item})
        endif()
      elseif(NOT item IN_LIST packages)
        list(APPEND packages ${item})
        list(APPEND vias ${current})
      endif()
    endforeach()
  endwhile()
  set(${out_packages} ${packages} PARENT_SCOPE)
  set(${out_vias} ${vias} PARENT_SCOPE)
endfunction()

# Whether the package matches a name of the list (a trailing * matches any
# name that begins so).
function(movaro_package_allowed package allowed out)
  set(result FALSE)
  foreach(name IN LISTS allowed)
    if(name MATCHES "^(.*)\\*$")
      string(FIND "${package}" "${CMAKE_MATCH_1}" at)
      if(at EQUAL 0)
        set(result TRUE)
      endif()
    elseif(package STREQUAL name)
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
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
  foreach(entry IN LISTS MOVARO_FLOOR_PACKAGES)
    string(REGEX MATCH "^([a-z_]+):(.*)$" matched "${entry}")
    string(STRIP "${CMAKE_MATCH_2}" names)
    string(REPLACE " " ";" names "${names}")
    set(packages_of_${CMAKE_MATCH_1} ${MOVARO_LIGHT_PACKAGES} ${names})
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
      set(floor ${floor_name_of_${target}})
      if(NOT DEFINED packages_of_${floor})
        set(packages_of_${floor} ${MOVARO_LIGHT_PACKAGES})
      endif()
      movaro_carried_packages(${target} packages vias)
      foreach(package via IN ZIP_LISTS packages vias)
        movaro_package_allowed(${package} "${packages_of_${floor}}" allowed)
        if(NOT allowed)
          if(via STREQUAL target)
            list(APPEND problems "${target} (floor ${floor}) links ${package}, which its floor may not carry")
          else()
            list(APPEND problems
              "${target} (floor ${floor}) carries ${package} through ${via}, which its floor may not carry")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()

  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Libraries out of the layer order or above their floor's weight (cmake/MovaroFloors.cmake):\n  ${text}")
  endif()
endfunction()
