# Run at build time: a manual page translated from its template (po4a, in install.cmake) gets
# the version, the date and the paths as the English page gets them at configure time. Set
# before: page_in, page_out and the variables the templates name.
if(NOT EXISTS "${page_in}")
  get_filename_component(name "${page_in}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  message(FATAL_ERROR "po4a made no translated ${name} page: its translation in po/man/ is "
                      "stale or incomplete (scripts/po.sh check names what is missing)")
endif()
configure_file("${page_in}" "${page_out}" @ONLY)
