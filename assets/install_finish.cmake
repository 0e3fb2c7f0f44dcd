# Runs at the end of cmake --install, after the program folder is laid out:
# writes Uninstall.txt into it and the desktop entry with the icon into the
# user's data folder. Every file is written beside its place and renamed.

get_filename_component(qv_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
string(REGEX REPLACE "/+$" "" qv_prefix "${qv_prefix}")
if(qv_prefix STREQUAL "")
  message(FATAL_ERROR "Qovinta: the install prefix cannot be the root folder")
endif()
if(qv_prefix MATCHES "[\n\r]")
  message(FATAL_ERROR "Qovinta: the install prefix holds a line break")
endif()
set(qv_root "$ENV{DESTDIR}${qv_prefix}")

function(qv_write_file path text)
  file(WRITE "${path}.part" "${text}")
  file(RENAME "${path}.part" "${path}")
endfunction()

# Uninstall.txt: the header, every installed file, the settings file the
# program writes later, the list itself, then the folders deepest first and
# the program folder.
set(qv_files)
set(qv_dirs ${QV_PROGRAM_FOLDERS})
foreach(f ${CMAKE_INSTALL_MANIFEST_FILES})
  cmake_path(NORMAL_PATH f)
  string(FIND "${f}" "${qv_root}/" at)
  if(NOT at EQUAL 0)
    continue()
  endif()
  string(LENGTH "${qv_root}/" skip)
  string(SUBSTRING "${f}" ${skip} -1 rel)
  if(rel STREQUAL "Uninstall.txt")
    continue()
  endif()
  list(APPEND qv_files "${rel}")
  get_filename_component(dir "${rel}" DIRECTORY)
  while(NOT dir STREQUAL "")
    list(APPEND qv_dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES qv_files)
list(REMOVE_DUPLICATES qv_dirs)
# Deepest first: more slashes first.
set(qv_sorted_dirs)
foreach(depth RANGE 8 0 -1)
  foreach(dir ${qv_dirs})
    string(REGEX MATCHALL "/" slashes "${dir}")
    list(LENGTH slashes n)
    if(n EQUAL depth)
      list(APPEND qv_sorted_dirs "${dir}")
    endif()
  endforeach()
endforeach()

set(qv_list "Qovinta Uninstall\n")
foreach(rel ${qv_files} Se001.ini Uninstall.txt)
  string(APPEND qv_list "${qv_prefix}/${rel}\n")
endforeach()
foreach(dir ${qv_sorted_dirs})
  string(APPEND qv_list "<DIR>${qv_prefix}/${dir}\n")
endforeach()
string(APPEND qv_list "<SDIR>${qv_prefix}\n")
qv_write_file("${qv_root}/Uninstall.txt" "${qv_list}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${qv_root}/Uninstall.txt")
message(STATUS "Installing: ${qv_root}/Uninstall.txt")

# The desktop entry stands for the system's list of installed software.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Qovinta: DESTDIR is set, no desktop entry for this user")
  return()
endif()
set(qv_data_home "$ENV{XDG_DATA_HOME}")
if(NOT qv_data_home MATCHES "^/")
  if(NOT "$ENV{HOME}" MATCHES "^/")
    message(STATUS "Qovinta: no home folder, no desktop entry")
    return()
  endif()
  set(qv_data_home "$ENV{HOME}/.local/share")
endif()

# A path as one argument of an Exec key: quoted, with the characters that
# quoting leaves special escaped, then escaped again as a desktop string.
function(qv_exec_arg out path)
  set(v "${path}")
  string(REPLACE "\\" "\\\\" v "${v}")
  string(REPLACE "\"" "\\\"" v "${v}")
  string(REPLACE "`" "\\`" v "${v}")
  string(REPLACE "$" "\\$" v "${v}")
  set(v "\"${v}\"")
  string(REPLACE "\\" "\\\\" v "${v}")
  string(REPLACE "%" "%%" v "${v}")
  set(${out} "${v}" PARENT_SCOPE)
endfunction()
function(qv_desktop_string out text)
  string(REPLACE "\\" "\\\\" v "${text}")
  set(${out} "${v}" PARENT_SCOPE)
endfunction()

qv_exec_arg(qv_exec "${qv_prefix}/Brenlowe")
qv_exec_arg(qv_uninstall_exec "${qv_prefix}/Vantrel")
qv_desktop_string(qv_tryexec "${qv_prefix}/Brenlowe")
set(qv_mime
  "video/x-msvideo;video/avi;video/mpeg;video/x-mpeg2;video/x-ms-wmv;video/x-ms-asf;"
  "application/vnd.ms-asf;video/vnd.rn-realvideo;application/vnd.rn-realmedia;"
  "application/vnd.rn-realmedia-vbr;video/x-flv;video/quicktime;video/mp4;video/3gpp;"
  "video/x-matroska;video/x-ogm+ogg;video/mp2t;video/x-nsv;video/dv;video/webm;")
string(REPLACE ";;" ";" qv_mime "${qv_mime}")
string(CONCAT qv_entry
  "[Desktop Entry]\n"
  "Type=Application\n"
  "Name=Qovinta\n"
  "GenericName=Video Converter\n"
  "Comment=Convert video files and DVD titles for other players and devices\n"
  "TryExec=${qv_tryexec}\n"
  "Exec=${qv_exec} %F\n"
  "Icon=qovinta\n"
  "Terminal=false\n"
  "Categories=AudioVideo;Video;AudioVideoEditing;\n"
  "MimeType=${qv_mime}\n"
  "Keywords=convert;video;DVD;MP4;transcode;\n"
  "StartupNotify=true\n"
  "Actions=Uninstall;\n"
  "\n"
  "[Desktop Action Uninstall]\n"
  "Name=Uninstall Qovinta\n"
  "Exec=${qv_uninstall_exec}\n")
file(MAKE_DIRECTORY "${qv_data_home}/applications")
qv_write_file("${qv_data_home}/applications/Qovintix.desktop" "${qv_entry}")
message(STATUS "Installing: ${qv_data_home}/applications/Qovintix.desktop")

foreach(size ${QV_INSTALL_ICONS})
  set(dest "${qv_data_home}/icons/hicolor/${size}/apps")
  file(MAKE_DIRECTORY "${dest}")
  file(COPY_FILE "${QV_ICON_DIR}/${size}/qovinta.png" "${dest}/qovinta.png.part")
  file(RENAME "${dest}/qovinta.png.part" "${dest}/qovinta.png")
  message(STATUS "Installing: ${dest}/qovinta.png")
endforeach()
