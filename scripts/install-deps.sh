#!/usr/bin/env bash
# The one list of Debian packages that the build, the tests, the benchmarks and the
# reference tools of the tests need. Idempotent; returns at once when all are present.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # the linker of every build: lld links the sanitized test programs faster than ld
  lld
  # tests, benchmarks, fuzzing; the sanitized test build compiles with clang and its OpenMP
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libomp-dev
  # time zone database for local-time conversion
  tzdata
  # linguistic comparison of texts (collation with digits as numbers)
  libicu-dev
  # pixels
  libpixman-1-dev
  # text: faces chosen by fontconfig, rendered by FreeType, shaped by HarfBuzz, ordered by FriBidi;
  # the faces themselves, so that text renders the same on every machine
  libfontconfig-dev libfreetype-dev libharfbuzz-dev libfribidi-dev fonts-liberation2 fonts-dejavu-core
  # the shell: type names from the shared MIME database, icons from the freedesktop icon theme
  shared-mime-info adwaita-icon-theme
  # anti-aliased drawing and laid-out text of GDI+ and Direct2D
  libcairo2-dev libpango1.0-dev
  # reference tools of the tests: trash-list reads the trash as desktop file managers do
  trash-cli
  # reference tool of the benchmarks: bench/scale-vs-vips.sh runs `vips resize` beside our scaler,
  # bench/thumbnails-vs-tools.sh `vipsthumbnail` beside the browser's thumbnail production
  libvips-tools
  # reference tool of the benchmarks: bench/dates-vs-exiv2.sh runs exiv2 beside our date reader
  exiv2
  # image files and metadata (libjpeg-turbo also for the thumbnail cache's JPEG payloads)
  libexif-dev libiptcdata0-dev libjxl-dev libjpeg62-turbo-dev liblcms2-dev
  # cameras and phones (the photo import), with the camera drivers of libgphoto2-6
  libgphoto2-dev
  # devices that arrive and go (cards, cameras): libudev's events
  libudev-dev
  # lossless JPEG rotation, flips and cleaning on the DCT coefficients
  libturbojpeg0-dev
  # XMP packets of files through the XMP toolkit's file handlers
  libexempi-dev
  # reference tools of the JPEG tests and benchmarks: djpeg, cjpeg and jpegtran (also the thumbnail
  # decode's reference in bench/thumbnails-vs-tools.sh), exiftool
  libjpeg-turbo-progs libimage-exiftool-perl
  # PNG and animated PNG
  libpng-dev zlib1g-dev libzopfli-dev
  # reference tools of the PNG tests (besides ImageMagick and Pillow): pngcheck checks files,
  # apngasm and apngdis assemble and take apart animations
  pngcheck apngasm apngdis
  # the PNG optimiser's reference in its tests and bench/png-optimise-vs-optipng.sh
  optipng
  # layered documents: whole-buffer deflate of the pixel blocks; the thumbnail cache's zlib payloads
  libdeflate-dev
  libwebp-dev libtiff-dev
  # reference tools of the WebP and TIFF tests: cwebp, dwebp, img2webp, webpmux; tiffcp, tiffinfo; convert
  webp libtiff-tools imagemagick
  # reference tools of the BMP and GIF tests: Pillow (run by /usr/bin/python3), gifbuild and gif2rgb
  python3-pil giflib-tools
  # reference tools of the TGA, PCX and PDF tests: netpbm; qpdf, pdfinfo and pdfimages check our
  # PDF files, img2pdf makes PDF files for the reader
  netpbm qpdf poppler-utils img2pdf
  # JPEG XL, AVIF, HEIC and JPEG XR, and their own tools for the tests and benchmarks: cjxl, djxl,
  # jxlinfo; avifenc, avifdec; heif-enc, heif-convert; JxrEncApp, JxrDecApp
  libavif-dev libheif-dev libjxr-dev libjxl-tools libavif-bin libheif-examples libjxr-tools
  # JPEG 2000 (OpenJPEG with lcms2), SVG (librsvg with cairo), MNG and JNG (libmng with zlib and
  # libjpeg-turbo), and the tools of their tests and benchmarks: opj_compress, opj_decompress;
  # rsvg-convert
  libopenjp2-7-dev libopenjp2-tools librsvg2-dev libcairo2-dev libmng-dev librsvg2-bin
  # the X11 display: Xlib with shared memory, XRandR, Xcursor and XTest, xkbcommon; the X server,
  # keyboard maps and clipboard tools of its tests: Xvfb, setxkbmap, xclip and xsel
  libx11-dev libx11-xcb-dev libxext-dev libxrandr-dev libxcursor-dev libxtst-dev libxkbcommon-dev
  libxkbcommon-x11-dev xvfb xauth x11-xkb-utils xkb-data xclip xsel
  # the desktop wallpaper: GIO's GSettings for the desktop's stored wallpaper and its schema, and xprop
  # for the tests that read the root window's properties
  libglib2.0-dev gsettings-desktop-schemas x11-utils
  # the window manager of the framed-window tests of the X11 display
  openbox
  # the whole-program tests on the X server: they read the program's window as its damage reports come
  libxdamage-dev
  # the names of languages by their ISO 639 codes (the audio languages of a video)
  iso-codes
  # the JSON tables of the online-services library
  nlohmann-json3-dev
  # the online-services library: HTTP to the local app service, and its pages in a web view
  libcurl4-gnutls-dev
  libwebkit2gtk-4.1-dev
  # the geocoding tests: their loopback HTTPS server and its certificate (OpenSSL), and a comma
  # locale made with localedef
  libssl-dev openssl locales
  # e-mail through the desktop's mail composer: xdg-email
  xdg-utils
  # the shell's notification-area icon over D-Bus, and the private session bus of its tests
  libdbus-1-dev dbus
  # the print dialogs: the printers of CUPS, and the private print server of their tests
  libcups2-dev cups-daemon
  # the scanning program: SANE, whose "test" backend (in libsane1) the scan tests run against, and
  # scanimage (sane-utils), the reference of their pages; pdfinfo (poppler-utils, above) counts pages
  libsane-dev libsane1 sane-utils
  # the vision library: OpenCV, and the Haar cascades of its face detection
  libopencv-dev opencv-data
  # the reference of the vision benchmark: the same detection through OpenCV's Python binding
  python3-opencv
  # playback of video and sound: GStreamer's playbin with its plug-ins (FFmpeg's decoders among them)
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-libav
  # video frames, posters and the media detector: FFmpeg's demuxers, decoders, scaler and resampler
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  # the media information texts: MediaInfo, loaded at run time
  libmediainfo-dev
  # reference tools of the media tests and benchmarks: ffmpeg and ffprobe make and read clips,
  # mediainfo reads them, ffmpegthumbnailer is the thumbnail benchmark's reference
  ffmpeg mediainfo ffmpegthumbnailer
  # sound devices and capture: PulseAudio's client library; for the tests a private PulseAudio
  # daemon with its tools (paplay, pactl), and sox and soxi, which make and read WAV files
  libpulse-dev pulseaudio pulseaudio-utils sox
  # disc burning: libburn's drives (a file as a "stdio:" drive for the tests) and libisofs's ISO 9660 +
  # Joliet images; xorriso and isoinfo (genisoimage) read the burnt images in the tests
  libburn-dev libisofs-dev xorriso genisoimage
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
