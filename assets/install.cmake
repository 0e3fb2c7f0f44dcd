# cmake --install: the program folder under the prefix, laid out exactly as
# the build's runnable folder build/bin/, then (install_finish.cmake) the
# uninstall list, the desktop entry and the icon.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt/qovinta" CACHE PATH "Where the program folder goes" FORCE)
endif()

install(TARGETS Brenlowe Vantrel qvconvert RUNTIME DESTINATION .)
install(TARGETS dvddec LIBRARY DESTINATION Data)
install(FILES
  ${QV_BIN_DIR}/format.dat ${QV_BIN_DIR}/Help.html ${QV_BIN_DIR}/Load.gif ${QV_BIN_DIR}/Complete.wav
  DESTINATION .)
install(FILES ${QV_BIN_DIR}/data/oldfilm.dat DESTINATION data)
install(FILES ${QV_QM_FILES} DESTINATION translations)
install(DIRECTORY DESTINATION OutputVideo)
install(DIRECTORY DESTINATION OutputPicture)

foreach(size ${QV_ICON_SIZES})
  list(APPEND QV_INSTALL_ICONS "${size}x${size}")
endforeach()
install(CODE "
set(QV_ICON_DIR \"${QV_ICON_DIR}\")
set(QV_INSTALL_ICONS \"${QV_INSTALL_ICONS}\")
set(QV_PROGRAM_FOLDERS \"Data;data;OutputVideo;OutputPicture\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_finish.cmake)
