# Sources of the album document records, relative to src/domain/.
set(CORVANE_DOMAIN_ALBUM_SOURCES
  album/album.cpp
  album/album_info.cpp
  album/chapter.cpp
  album/cover.cpp
  album/cover_meta.cpp
  album/create_album.cpp
  album/lab_selection.cpp
  album/presets.cpp
  album/settings.cpp
  album/template_text.cpp
)
