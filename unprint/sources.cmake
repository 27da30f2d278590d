# The sources of the kxunprint decoder, shared by the main build and the
# standalone fuzzing build in fuzz/.
set(KX_UNPRINT_SOURCES
  vocabulary.cpp zero_runs.cpp jpeg_scan.cpp decoder.cpp report.cpp
  png_writer.cpp jpeg_page.cpp render.cpp)
list(TRANSFORM KX_UNPRINT_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
