# Unity builds (CMAKE_UNITY_BUILD, set by every preset) put several
# sources of a target into one translation unit. The files below have file-local names that clash
# with another file of their target, so they are compiled on their own. They are named without
# their folder, so that a file keeps its place in this list when it moves.
set(SATLYX_UNITY_OWN_UNIT
    # capture
    filter_settings.cpp
    # tests
    audio_input_test.cpp
    edge_case_pages_test.cpp
    input_loss_test.cpp
    snapshot_image_test.cpp
    transponder_channels_test.cpp
    video_placement_test.cpp
    # tools
    unit_writer.cpp
    # the simulator's coroutines: GCC 12 mixes up the coroutine frames of two files in one unit
    simulator.cpp
    stream_server.cpp
    telnet_server.cpp
    web_server.cpp
    # viewer
    skin_rules.cpp
    sub_services.cpp
    timer_update.cpp
    settings_dialog_win.cpp
    transponder_dialog_win.cpp)

# satlyx_unity_own_units(DIR): applies the list to every target below DIR.
function(satlyx_unity_own_units dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(NOT sources)
      continue()
    endif()
    foreach(source IN LISTS sources)
      get_filename_component(name ${source} NAME)
      if(name IN_LIST SATLYX_UNITY_OWN_UNIT)
        if(NOT IS_ABSOLUTE ${source})
          set(source ${source_dir}/${source})
        endif()
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    satlyx_unity_own_units(${subdir})
  endforeach()
endfunction()

if(CMAKE_UNITY_BUILD)
  satlyx_unity_own_units(${CMAKE_SOURCE_DIR})
endif()
