# The documents shipped beside the program: the terms and the notices in its folder
# ライセンス, the manual 説明書.docx made from app/docs/説明書.md with pandoc. The
# notices name every library the built program links, read from Debian's copyright
# files each time it is linked, and the parts built into it.
set(zelphar_licence_dir "${CMAKE_CURRENT_BINARY_DIR}/ライセンス")
set(zelphar_scripts "${PROJECT_SOURCE_DIR}/scripts")
set(zelphar_built_in_parts
  "Dear ImGui（Debian の libimgui-dev）=/usr/share/doc/libimgui-dev/copyright"
  "CGAL（Debian の libcgal-dev）=/usr/share/doc/libcgal-dev/copyright"
  "Material Design Icons（ボタンの絵。Debian の fonts-materialdesignicons-webfont）=/usr/share/doc/fonts-materialdesignicons-webfont/copyright")
if(CMAKE_CROSSCOMPILING)
  # A Windows program's DLLs are gathered, with their notices, by scripts/package-windows.sh.
  add_custom_command(TARGET zelphar POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${zelphar_licence_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${CMAKE_CURRENT_SOURCE_DIR}/resources/利用規約.txt"
            "${zelphar_licence_dir}/利用規約.txt"
    VERBATIM)
else()
  add_custom_command(TARGET zelphar POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${zelphar_licence_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${CMAKE_CURRENT_SOURCE_DIR}/resources/利用規約.txt"
            "${zelphar_licence_dir}/利用規約.txt"
    COMMAND bash "${zelphar_scripts}/make-notices.sh" "${zelphar_licence_dir}/著作権表示と部品のライセンス.txt"
            "${CMAKE_CURRENT_SOURCE_DIR}/resources/notices_header.txt" --linked "$<TARGET_FILE:zelphar>"
            ${zelphar_built_in_parts}
    VERBATIM)
endif()

find_program(ZELPHAR_PANDOC pandoc)
if(ZELPHAR_PANDOC)
  set(zelphar_manual "${CMAKE_CURRENT_BINARY_DIR}/説明書.docx")
  add_custom_command(OUTPUT "${zelphar_manual}"
    COMMAND bash "${zelphar_scripts}/make-manual.sh" "${zelphar_manual}"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/docs/説明書.md" "${zelphar_scripts}/make-manual.sh"
    VERBATIM)
  add_custom_target(zelphar_manual ALL DEPENDS "${zelphar_manual}")
else()
  message(STATUS "pandoc is not installed: the manual 説明書.docx is not built (scripts/install-deps.sh "
    "installs pandoc)")
endif()
