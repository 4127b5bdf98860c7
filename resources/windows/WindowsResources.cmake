# A Windows program file's resources: version information (product Quorvel,
# company Tamblico, this project's version), the manifest (themed common
# controls, per-monitor DPI awareness, no elevation) and, for the program,
# its icon. Nothing elsewhere.
set(_quorvel_rc_dir "${CMAKE_CURRENT_LIST_DIR}")

function(quorvel_windows_resources target description with_icon)
  if(NOT WIN32)
    return()
  endif()
  set(QUORVEL_RC_DIR "${_quorvel_rc_dir}")
  get_target_property(_name ${target} OUTPUT_NAME)
  if(NOT _name)
    set(_name ${target})
  endif()
  set(QUORVEL_RC_NAME "${_name}")
  set(QUORVEL_RC_DESCRIPTION "${description}")
  set(QUORVEL_RC_ICON ${with_icon})
  string(REPLACE "." "," _commas "${PROJECT_VERSION}")
  set(QUORVEL_VERSION_COMMAS "${_commas}")
  set(QUORVEL_VERSION4 "${PROJECT_VERSION}")
  # the manifest's and the version block's versions have four parts
  string(REGEX MATCHALL "[0-9]+" _parts "${PROJECT_VERSION}")
  list(LENGTH _parts _n)
  while(_n LESS 4)
    string(APPEND QUORVEL_VERSION4 ".0")
    string(APPEND QUORVEL_VERSION_COMMAS ",0")
    math(EXPR _n "${_n} + 1")
  endwhile()
  set(QUORVEL_RC_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/${_name}.manifest")
  configure_file("${_quorvel_rc_dir}/Quorvel.manifest" "${QUORVEL_RC_MANIFEST}" @ONLY)
  configure_file("${_quorvel_rc_dir}/version.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/${_name}.rc" @ONLY)
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${_name}.rc")
endfunction()
