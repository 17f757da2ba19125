# velmor_add_manual(<program>)
# The user manual, docs/manual.md with its PNG pictures, set as PDF at build time by the
# project's own tool (tools/manual: Qt's Markdown reader and PDF writer) beside <program>, under
# the two names the program opens: "Resources/manual Tolvenaris Velmorix.pdf" (the Help action)
# and "PDF Manuals/EN - Tolvenaris Velmorix.pdf" (OPEN PDF MANUAL), and its section on Capture
# One's film curve as "PDF Manuals/EN - Tolvenaris Velmorix - Capture One.pdf" (HELP on the
# film-curve screens). Needs VelmorAssets.cmake.
function(velmor_add_manual program)
  add_executable(velmor_manual "${CMAKE_SOURCE_DIR}/tools/manual/main.cpp")
  target_link_libraries(velmor_manual PRIVATE Qt5::Gui)
  set(fonts)
  foreach(file Roboto-Regular.ttf Roboto-Italic.ttf Roboto-Medium.ttf Roboto-Bold.ttf
               Roboto-BoldItalic.ttf)
    velmor_package_file(fonts-roboto-unhinted ${file} font)
    list(APPEND fonts "${font}")
  endforeach()
  set(manual "${CMAKE_SOURCE_DIR}/docs/manual.md")
  file(GLOB pictures CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/docs/*.png")
  set(pdfs "${CMAKE_BINARY_DIR}/Resources/manual Tolvenaris Velmorix.pdf"
           "${CMAKE_BINARY_DIR}/PDF Manuals/EN - Tolvenaris Velmorix.pdf")
  set(captureOne "${CMAKE_BINARY_DIR}/PDF Manuals/EN - Tolvenaris Velmorix - Capture One.pdf")
  # Qt's font and platform set-up keeps allocations until exit; they are no fault of the manual.
  add_custom_command(OUTPUT ${pdfs} "${captureOne}"
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:velmor_manual> ${fonts} "${manual}" ${pdfs}
            --section "Capture One and the film curve" "${captureOne}"
    DEPENDS velmor_manual "${manual}" ${pictures} ${fonts}
    COMMENT "Setting the user manual as PDF"
    VERBATIM)
  add_custom_target(velmor_manual_pdf DEPENDS ${pdfs} "${captureOne}")
  add_dependencies(${program} velmor_manual_pdf)
endfunction()
