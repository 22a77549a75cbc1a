# Writes a man page with the project's version in its .TH line:
#   cmake -DIN=page.1 -DOUT=build/page.1 -DVERSION=1.0.0 -P man_page.cmake
# The page in docs/ names its source as plain "hue-locate", so that it renders
# as it is (man -l) and the version lives in CMakeLists.txt alone.
file(READ "${IN}" text)
if(NOT text MATCHES "^\\.TH [^\n]* \"hue-locate\" ")
  message(FATAL_ERROR "${IN}: the .TH line must name its source as \"hue-locate\"")
endif()
string(REGEX REPLACE "^(\\.TH [^\n]*) \"hue-locate\" " "\\1 \"hue-locate ${VERSION}\" " text "${text}")
file(WRITE "${OUT}" "${text}")
