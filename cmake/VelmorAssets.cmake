# velmor_add_assets(<target> <resources-folder>)
# The fonts and pictures of the screens, compiled into <target> as the resources "velmor_assets"
# (Q_INIT_RESOURCE(velmor_assets)), and the framework's branding pictures written into
# <resources-folder>, with the shipped templates (resources/Templates: target descriptions and
# reference files, copied; the targets' pictures drawn from their reference colours). Fonts are found in their Debian packages' file lists at configure time,
# copied at build time and never committed; the pictures are drawn at build time by the project's
# own generator (tools/pictures).
# docs/pictures.md lists every name.

set(VELMOR_FONTS
  fonts-roboto-unhinted Roboto-Regular.ttf fonts-roboto-unhinted Roboto-Italic.ttf
  fonts-roboto-unhinted Roboto-Light.ttf fonts-roboto-unhinted Roboto-LightItalic.ttf
  fonts-roboto-unhinted Roboto-Medium.ttf fonts-roboto-unhinted Roboto-MediumItalic.ttf
  fonts-roboto-unhinted Roboto-Bold.ttf fonts-roboto-unhinted Roboto-BoldItalic.ttf
  fonts-dejavu-core DejaVuSerif.ttf fonts-dejavu-core DejaVuSerif-Bold.ttf)

set(VELMOR_SLIDES
  01-DragDrop.jpg 02-Place-Grid.jpg 03-Tools.png 04-Expert-Mode.jpg 05-Multitargeting.jpg
  06-Illuminants.jpg 07-Signal-Colors.jpg 08-Quality-Statistics.jpg 09-Compare-Profile.jpg
  10-Create-Jobs.jpg 11-Manage-Jobs.jpg 12-Edit-Jobs.jpg)

set(VELMOR_ICONS
  view-perspective view-slider
  zoom-in zoom-out rotate-left rotate-right mask-4 mask-9 picker-white picker-rgb
  grid-on grid-off picker-on picker-off
  new edit duplicate move export delete save
  back next close
  add remove check reference-file
  drop folder report
  lock unlock expert info
  warning critical information success
  manual film-curve sort)

# <out> := the path of <file> in the file list of the installed Debian <package>.
function(velmor_package_file package file out)
  execute_process(COMMAND dpkg -L ${package} OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET)
  string(REPLACE "." "\\." pattern "${file}")
  string(REGEX MATCH "[^\n]*/${pattern}\n" found "${listing}\n")
  string(STRIP "${found}" found)
  if(NOT status EQUAL 0 OR NOT found OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The font ${file} was not found in the Debian package ${package}: "
                        "install it (apt-get install ${package}; it is listed in tools/packages.txt)")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(velmor_add_assets target resources)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/velmor_assets")
  set(entries)

  set(fonts)
  set(font_list ${VELMOR_FONTS})
  while(font_list)
    list(POP_FRONT font_list package file)
    velmor_package_file(${package} ${file} source)
    set(copy "${folder}/assets/fonts/${file}")
    add_custom_command(OUTPUT "${copy}" COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
                       DEPENDS "${source}" COMMENT "Copying the font ${file}" VERBATIM)
    list(APPEND fonts "${copy}")
    string(APPEND entries "    <file>assets/fonts/${file}</file>\n")
  endwhile()

  set(pictures)
  foreach(slide ${VELMOR_SLIDES})
    list(APPEND pictures assets/${slide})
  endforeach()
  foreach(icon ${VELMOR_ICONS})
    list(APPEND pictures assets/icons/${icon}.png)
  endforeach()
  list(APPEND pictures assets/logo.png assets/icon-lightning2x.png assets/icon-reflection.png
                       images/wrong-image.png images/missing-target.png)
  set(outputs)
  foreach(picture ${pictures})
    list(APPEND outputs "${folder}/${picture}")
    string(APPEND entries "    <file>${picture}</file>\n")
  endforeach()
  foreach(picture about.png app_logo.png splash.png libkRYNFramework/background.png)
    list(APPEND outputs "${resources}/${picture}")
  endforeach()

  set(templates "${CMAKE_SOURCE_DIR}/resources/Templates")
  file(GLOB_RECURSE template_files CONFIGURE_DEPENDS "${templates}/*")
  file(GLOB descriptions CONFIGURE_DEPENDS "${templates}/Targets/*.xml")
  set(shipped_templates)
  foreach(source ${template_files})
    file(RELATIVE_PATH name "${templates}" "${source}")
    set(copy "${resources}/Templates/${name}")
    add_custom_command(OUTPUT "${copy}" COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${copy}"
                       DEPENDS "${source}" COMMENT "Copying the template ${name}" VERBATIM)
    list(APPEND shipped_templates "${copy}")
  endforeach()
  foreach(description ${descriptions})
    get_filename_component(chart "${description}" NAME_WE)
    list(APPEND outputs "${resources}/Templates/Targets/${chart}.png")
    list(APPEND shipped_templates "${resources}/Templates/Targets/${chart}.png")
  endforeach()
  target_sources(${target} PRIVATE ${shipped_templates})

  file(GLOB generator_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/pictures/*.cpp"
                                                 "${CMAKE_SOURCE_DIR}/tools/pictures/*.h")
  add_executable(velmor_pictures ${generator_sources})
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
  target_link_libraries(velmor_pictures PRIVATE Qt5::Gui PkgConfig::LCMS2)
  set_target_properties(velmor_pictures PROPERTIES AUTOMOC OFF)
  # Qt's font and platform set-up keeps allocations until exit; they are no fault of the drawing.
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:velmor_pictures> ${fonts} ${descriptions} ${outputs}
    DEPENDS velmor_pictures ${fonts} ${template_files}
    COMMENT "Drawing the pictures of the screens and the branding"
    VERBATIM)

  file(CONFIGURE OUTPUT "${folder}/velmor_assets.qrc"
       CONTENT "<RCC>\n  <qresource prefix=\"/\">\n${entries}  </qresource>\n</RCC>\n" @ONLY)
  qt5_add_resources(resource_sources "${folder}/velmor_assets.qrc")
  target_sources(${target} PRIVATE ${resource_sources})
endfunction()
