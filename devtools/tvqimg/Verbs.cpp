// The table of tvqimg's verbs. A new verb is a function in its group's file (a new group is a new
// file in the CMakeLists.txt source list), declared here and given a row below.
#include "devtools/tvqimg/Verbs.h"

#include <cstdio>

// QuickFixVerbs.cpp
int RedEyeVerb(VerbArguments arguments);
// These declarations have to stay at global scope, where the verb files define the functions.
// Moved into the unnamed namespace below, they would name different functions with internal
// linkage, and the table would point at functions that have no definition. A parameter type that
// differs from the definition likewise shows up only when linking. For this verb the row gives
// colours as 0xBBGGRR, so pure red is 0x0000FF and pure blue 0xFF0000; COLOUR2 and GRADIENTSTYLE
// matter only for STYLE 2.
int FloodFillVerb(VerbArguments arguments);
// ReadVerbs.cpp
int InfoVerb(VerbArguments arguments);
// By its row this writes PAM, unlike convert, which picks the format from OUT's extension or
// --type.
int DecodeVerb(VerbArguments arguments);
// The second argument is a directory here, not a file as for decode: page or frame files are
// numbered inside it, and the delays go to the output instead of into the pictures.
int FramesVerb(VerbArguments arguments);
// WriteVerbs.cpp
int ConvertVerb(VerbArguments arguments);
// BatchVerb.cpp
int BatchVerb(VerbArguments arguments);
// The row shares two things with batch: the .tvqbatch file that batch reads through --list, and
// the --cmd SPEC notation. A change to either has to reach both verbs and both help texts, or a
// list written here no longer means the same there.
int BatchListVerb(VerbArguments arguments);
// BatchJobVerb.cpp
int BatchJobVerb(VerbArguments arguments);
// VisionVerbs.cpp
int ClassifyVerb(VerbArguments arguments);
// EffectVerbs.cpp
int EffectVerb(VerbArguments arguments);
// ITEM is an item number from 150 to 188, not a size in pixels or a percentage. The number also
// decides the method: some items crop, some scale, and some fit the picture on a black canvas.
int QuickResizeVerb(VerbArguments arguments);
// Points are view coordinates, where y grows downwards: input is x - 12 and output is 267 - y. So
// 12,267 means level 0 to 0 and 267,12 means 255 to 255, and these two points together describe
// the unchanged curve. 140,100 raises input 128 to output 167.
int CurveVerb(VerbArguments arguments);
// The picture is not scaled to the canvas. A picture of 300 x 200 on a canvas of 200 x 200 loses
// 100 of its columns, and POSITION decides which: at 4, the centre, the loss is shared between
// left and right.
int CanvasVerb(VerbArguments arguments);
// Takes the same ID range as effect, 0 to 101, but no strength argument, because the preview is
// documented at the fixed strength 3. When the catalogue grows, the range has to be changed in
// both rows.
int EffectTileVerb(VerbArguments arguments);
// MethodVerb.cpp
int MethodVerb(VerbArguments arguments);
// FrameVerbs.cpp
int FrameThumbVerb(VerbArguments arguments);
// DateVerbs.cpp
int DateVerb(VerbArguments arguments);
// The number of arguments chooses between reading and writing: FILE alone prints, FILE with STARS
// changes the file. A printed 0 can mean a file without a packet as well as a stored rating of 0.
int RatingVerb(VerbArguments arguments);
// MetadataVerbs.cpp
int ExifSetVerb(VerbArguments arguments);
// Takes the dataset by its numbers and adds it, whereas iptc sets named fields through options. A
// script that wants to replace a caption therefore needs iptc, not this verb.
int IptcAddVerb(VerbArguments arguments);
int FileInfoVerb(VerbArguments arguments);
// MediaVerbs.cpp
int VideoThumbVerb(VerbArguments arguments);
int MediaInfoVerb(VerbArguments arguments);
// VideoWriteVerbs.cpp
int VideoWriteVerb(VerbArguments arguments);
int ExtractAudioVerb(VerbArguments arguments);
// The sample format is fixed by the row, so the size of the result follows from SECONDS: 44100
// samples x 2 channels x 2 bytes is 176400 bytes a second, or 1764000 bytes of sound for 10
// seconds, plus the WAV header.
int CaptureVerb(VerbArguments arguments);
// CacheVerbs.cpp
int CacheVerb(VerbArguments arguments);
// ListVerbs.cpp
int ListVerb(VerbArguments arguments);
// AssociationVerbs.cpp
int AssociationsVerb(VerbArguments arguments);
// ThumbnailVerbs.cpp
int ThumbnailsVerb(VerbArguments arguments);
// Takes FOLDER and BASE in the same order as thumbnails and ends with the same "made M read R"
// line, so a script can compare the two ways into the cache. The lines before it, one per file,
// are this verb's own.
int LoadFolderVerb(VerbArguments arguments);
// The direction comes first and the rest are files. A file that cannot be turned is reported as
// unchanged on its own line, so a caller has to read the lines to learn what happened to each
// file.
int RotateFilesVerb(VerbArguments arguments);
// Makes missing thumbnails before drawing, so a run can add to the cache under BASE besides
// writing OUT.
int GroupViewVerb(VerbArguments arguments);
// ObjectVerbs.cpp
int FlattenVerb(VerbArguments arguments);
// ID has to name an object inside the layered document; flatten is the counterpart that draws the
// objects together. Without --opaque the background stays transparent, so OUT needs a format that
// can hold transparency to show the same result.
int RenderObjectVerb(VerbArguments arguments);
// FileVerbs.cpp
int CopyToVerb(VerbArguments arguments);
// The row describes this verb by reference to copy-to: the three conflict words and their effect
// are explained only there. Changing copy-to's summary or behaviour therefore changes what this
// row promises too.
int MoveToVerb(VerbArguments arguments);
int TrashVerb(VerbArguments arguments);
// OUT stands before the pictures because the file list runs to the end of the line. This is the
// reverse of convert's IN OUT: "pdf a.jpg book.pdf" names a.jpg as the file to write.
int PdfVerb(VerbArguments arguments);
// The exit status is the answer itself, as with grep: 0 for found and 1 for not found. A caller
// must not treat 1 as a broken run here, although other rows use it for failure.
int MetaSearchVerb(VerbArguments arguments);
// SaveVerbs.cpp
int SaveVerb(VerbArguments arguments);
// "From below" means the limit is not exceeded. If quality 84 gives 97 KB and 85 gives 102 KB, a
// limit of 100 yields 84, although both are close. EXT is a bare extension, not an output path.
int QualityForSizeVerb(VerbArguments arguments);
int BackupVerb(VerbArguments arguments);
// Lists the numbers that restore expects as NUMBER, so the usual order is backup, backups,
// restore. The name differs from backup by one letter, which is enough because FindVerb compares
// whole names.
int BackupsVerb(VerbArguments arguments);
// The content being replaced is itself backed up first, so a restore can be undone by another one.
// Run backups again to find the number of that newer copy.
int RestoreVerb(VerbArguments arguments);
int OpenPreviewVerb(VerbArguments arguments);
// FileToolVerbs.cpp
int JpegCleanVerb(VerbArguments arguments);
// CODE is the last argument, with or without DST. Code 5 turns by 90 degrees and 7 by 270, so one
// reverses the other, except for what -trim drops: partial blocks at an edge that the transform
// cannot move losslessly. Code 8 is documented for in-place use only, since it takes the direction
// from the file's own orientation tag.
int JpegTransformVerb(VerbArguments arguments);
// Works on a name only and moves nothing, so a pattern can be tried before rename applies it. Both
// use the stored clean-up switches, but the number is given as --counter here and as --start
// there.
int RenamePatternVerb(VerbArguments arguments);
// Results depend on the order of the files, because they are renamed in the order given, and on
// the stored clean-up switches, which are not part of the command line. The same command can thus
// give other names under another configuration.
int RenameVerb(VerbArguments arguments);
// The word exif has two roles in the row: "--from exif" names the source of the time, and a
// separate --exif selects the EXIF dates as a target. The same holds for modified and creation.
// One of --custom and --from has to supply the time.
int FileDateVerb(VerbArguments arguments);
// CreativeVerbs.cpp
int CalendarVerb(VerbArguments arguments);
// The layout uses random numbers, so --seed is what makes two runs comparable. --document changes
// the kind of OUT, from a PNG to a layered document with one object per picture.
int CollageVerb(VerbArguments arguments);
// Columns and rows are brought into range rather than refused: 0 becomes 1 and 150 becomes 100.
// --printer and --render exclude each other in the syntax, and a rendered sheet shows the first
// page only, about 2480 x 3508 pixels for A4 at 300 DPI.
int ContactSheetVerb(VerbArguments arguments);
// With the defaults a picture takes about 8 seconds, 3 of transition and 5 of display, so the
// option values set the length of the video. --burn comes after the rendering and needs a blank
// disc in that recorder.
int SlideShowVerb(VerbArguments arguments);
// AlbumVerb.cpp
int AlbumVerb(VerbArguments arguments);
// MergeVerbs.cpp
int PanoramaVerb(VerbArguments arguments);
// The opacity falls with the number of pictures: for four it is 255 / 4, about 63, so each
// contributes lightly. A4 at 600 DPI is about 4960 x 7016 pixels, some 35 million, while --preview
// at 72 DPI needs about 595 x 842.
int MergeVerb(VerbArguments arguments);
// Files are matched to monitors by order, and the last one is repeated: two files on three
// monitors give first, second, second. Without --render a run changes the desktop of the user who
// starts it, so tests should pass --render.
int WallpaperVerb(VerbArguments arguments);
// ViewerVerbs.cpp
int TransitionVerb(VerbArguments arguments);
// MediaToolVerbs.cpp
int AnimationVerb(VerbArguments arguments);
// Has no output argument: the files named are the ones rewritten. The --no- switches turn parts of
// the work off, while --remove-exif and --remove-gps ask for data to be dropped as well.
int PngOptimiseVerb(VerbArguments arguments);
int BatchPrintVerb(VerbArguments arguments);
// Style 2 writes two JPEG files for each source, the other styles one. The output directory comes
// before the file list, as OUT does in pdf.
int StereoExportVerb(VerbArguments arguments);
// DiscVerbs.cpp
int BurnVerb(VerbArguments arguments);
// GeoVerbs.cpp
int GeocodeVerb(VerbArguments arguments);
// Uses the same LAT LON order as geocode but puts the file first, and writes the position instead
// of looking it up.
int GeotagVerb(VerbArguments arguments);
// MailVerbs.cpp
int MailVerb(VerbArguments arguments);
// EmailVerbs.cpp
int EmailVerb(VerbArguments arguments);
// OrganiseVerbs.cpp
int IptcVerb(VerbArguments arguments);
// Only method 1 has a use for --similarity, because method 0 asks for identical bytes. The output
// is pairs, not groups, so one file can stand on several lines.
int DuplicatesVerb(VerbArguments arguments);
// With --move an original goes only after its copy is complete, an order that keeps a failed copy
// from losing the picture. --remember makes the result depend on earlier imports: a second run
// over the same folder can copy nothing and still be right.
int ImportVerb(VerbArguments arguments);
// The form of the second argument selects the result: a .gif or .png name gives one animation, a
// directory numbered PNG files. S and E are seconds for a video but page or frame numbers from 1
// for a picture. Seconds 2 to 5 at the default rate of 10 give about 30 frames.
int ExtractFramesVerb(VerbArguments arguments);
// An answer without a web address counts as failure, so exit 0 means that a link was printed.
int UploadVerb(VerbArguments arguments);

namespace
{
// FindVerb, Usage and Help share this table, so one row makes a verb findable and documents it.
// Fields are positional: name, argument syntax, summary, function. The first three are plain
// texts, so swapping two still compiles and shows only as wrong help or a verb that is not found.
// Adjacent literals join without a blank, so a broken line has to carry its own. A comma lost
// between two fields merges them and moves the function into a text's place, which does not
// compile. Row order is the order of the help.
const Verb kVerbs[] = {
    {"geocode", "[--service N] [--host H] [--cafile F] [--key K] LAT LON",
     "prints the address of the position (country, state, city, street, house number, one \"LABEL<tab>TEXT\" "
     "line each, \"--\" where the answer has none) as service N (0 Nominatim, 1 OpenCage, the default, 2 "
     "LocationIQ) at host H answers; exit 1 when the lookup failed",
     GeocodeVerb},
    {"geotag", "FILE LAT LON",
     "writes the position into the EXIF block of the JPEG or PNG file, keeping its other entries, every other "
     "byte and the file's times; exit 1 when it was not written",
     GeotagVerb},
    {"iptc", "FILE... [--overwrite] [--empty-deletes] [--delete-all] [--keywords K] [--headline T] [--caption T] "
     "[--object-name T] [--country T] [--city T] [--credit T] [--copyright T] [--byline T]",
     "writes the IPTC fields into the JPEG files as the IPTC wizard does (keywords split at commas), keeping the "
     "files' times; exit 1 when a file was not written",
     IptcVerb},
    {"duplicates", "DIR [--method M] [--similarity P] [--subfolders]",
     "prints the pairs the duplicate finder lists for the folder (\"SIMILARITY<tab>FIRST<tab>SECOND\" lines): "
     "method 0 files with the same bytes, method 1 pictures at least P percent alike (80)",
     DuplicatesVerb},
    {"import", "SOURCE TARGET [--camera] [--prefix P] [--dated-names] [--folders N] [--start N] [--move] [--remember]",
     "imports the pictures and videos of the folder SOURCE (with --camera, of the camera of that name, such as "
     "\"Directory Browse\" on the folder of TVQ_CAMERA_FOLDER) into TARGET as the photo import does: names by "
     "prefix and number, sub-folder scheme N (0 none to 7), originals removed after complete copies with --move, "
     "photos imported before skipped with --remember; prints each new file; exit 1 when an item was not copied",
     ImportVerb},
    {"extract-frames", "VIDEO|PICTURE OUT.gif|OUT.png|DIR [--rate R] [--start S] [--end E]",
     "writes the frames of the video from second S to second E as one animated GIF or PNG beside OUT at R frames "
     "a second (10), named after the video and never over an existing file, or as numbered PNG files in DIR; "
     "prints what it wrote; of a paged picture or an animation its pages or frames S to E (from 1), a second "
     "each in an animation; exit 1 when the source cannot be read",
     ExtractFramesVerb},
    {"mail", "--to A [--cc A] [--bcc A] [--subject S] [--body T] [--html] FILE...",
     "hands a message with the files attached to the desktop's mail composer (xdg-email), as the e-mail wizard "
     "does; with --html the body is a page showing the pictures, sent as the one attachment; exit 1 when it was "
     "not handed over (a missing file among them)",
     MailVerb},
    {"email", "[--target email|facebook|twitter|web|webmail] [--each] [--keep-format] [--resize N] [--by-height] "
              "[--no-sharpen] [--optimize] [--remove-metadata] [--poster-frame] FILE...",
     "prepares the files as the e-mail wizard does (pictures to JPEG unless --keep-format, the width or with "
     "--by-height the height made N, metadata removed) in a private folder under TMPDIR, where they stay, and "
     "prints each; for e-mail hands them to the desktop's mail composer, the pictures as one PDF (printed last) "
     "or with --each one by one; exit 1 with the error text when a file could not be prepared or sent",
     EmailVerb},
    {"upload", "--endpoint URL --key KEY FILE",
     "sends the file to the upload server at URL through the upload library beside tvqimg (wexfer64.dll) and "
     "prints the share link it answered; exit 1 when the server refused the file or answered no web address",
     UploadVerb},
    {"info", "FILE", "prints the file's result, type, size, depth and page count on one line (a HEIF file's from its boxes, without decoding)", InfoVerb},
    {"decode", "FILE OUT.pam [--thumbnail] [--first-frame] [--page N]",
     "writes the decoded picture (or its page N) as PAM", DecodeVerb},
    {"frames", "FILE DIR", "writes every page or frame as DIR/NNN.pam and prints each frame's delay",
     FramesVerb},
    {"convert", "IN OUT [--type ID] [--quality Q]",
     "writes IN in the format of OUT's extension (or of --type); animations stay animations", ConvertVerb},
    {"batch", "LIST DIR | --out DIR [--format N] [--keep-times] [--subfolders] [--delete-sources] [--overwrite] "
              "[--list FILE.tvqbatch] [--cmd SPEC]... FILE...",
     "runs LIST's lines (a verb and its arguments, separated by tabs) in this one process; line K leaves "
     "its output, error output and exit status in DIR/K.out, DIR/K.err and DIR/K.status. With --out: the batch "
     "job on the files, on every core: SPEC is a command number (ID), ID=VALUE or ID=I1,I2,... (numbers, then "
     "texts), after the commands of the --list file; a line per file, \"OK SOURCE -> OUTPUT\" or \"FAIL SOURCE: "
     "reason\"; exit 0 only when every file was written; SIGINT and SIGTERM cancel",
     BatchVerb},
    {"batchlist", "FILE.tvqbatch | --write FILE.tvqbatch [--cmd SPEC]...",
     "prints the commands of a command-list file, one a line: \"ID Option Value ValueMin ValueMax | ints | "
     "texts\" (texts separated by \"|\"), exit 1 for a file refused; with --write: writes the --cmd commands "
     "(as for batch) as a command-list file",
     BatchListVerb},
    {"flatten", "DOC OUT",
     "writes the layered document's picture with its drawing objects drawn in (as a save draws them: zoom 1, "
     "shadow offset 3, blur 4); OUT.pam as PAM, else the format of OUT's extension",
     FlattenVerb},
    {"renderobject", "DOC ID OUT [--opaque]",
     "writes the document's object ID alone on a picture of its box and a margin of 50: transparent, or with "
     "--opaque on white",
     RenderObjectVerb},
    {"redeye", "IN OUT",
     "runs the red-eye correction on the whole picture (the ellipse of its size: the red of its middle becomes "
     "the mean of green and blue) and writes OUT in the format of its extension",
     RedEyeVerb},
    {"floodfill", "IN OUT X Y STYLE TOLERANCE COLOUR1 [COLOUR2 GRADIENTSTYLE]",
     "fills the region around the picture point (X, Y) as the flood-fill tool does: STYLE 0 transparent, 1 "
     "COLOUR1, 2 a gradient from COLOUR1 to COLOUR2 (GRADIENTSTYLE 0 across, 1 down, 2 diagonal, 3 radial); "
     "TOLERANCE 0 to 30, colours as 0xBBGGRR",
     FloodFillVerb},
    {"classify", "FILE [--diagnostic OUT.png]",
     "prints the picture's content class and its faces (\"face L T R B eyes K\") as the vision library in "
     "OpenCVData finds them; exit 1 when the detection did not run",
     ClassifyVerb},
    {"method", "IN OUT NAME [ARG...]",
     "runs the effect method NAME of the picture (its arguments in order: numbers, colours as 0x00BBGGRR, "
     "bools 0 or 1) and writes OUT as PNG; exit 1 when the method answered false",
     MethodVerb},
    {"effect", "IN OUT ID N",
     "runs effect ID (0 to 101) of the program's catalogue at strength N on IN, as the effect commands do, and "
     "writes OUT in the format of its extension",
     EffectVerb},
    {"frame-thumb", "PHOTO TEMPLATE CATEGORY OUT",
     "puts the frame-centre TEMPLATE of CATEGORY (0 Picture, 1 Card, 2 Shape, 3 Collage, 4 3DTransform, by "
     "number or name) onto PHOTO as the centre's thumbnails show it and writes OUT in the format of its "
     "extension; exit 1 when the template left the photo unchanged",
     FrameThumbVerb},
    {"quickresize", "IN OUT ITEM",
     "brings IN to the resize drop-down's quick size ITEM (150 to 188: aspect ratios crop, percentages scale, "
     "sizes fit on a black canvas) and writes OUT in the format of its extension",
     QuickResizeVerb},
    {"curve", "IN OUT CHANNEL X,Y...",
     "applies the adjustment panel's tonal curve through the points (view coordinates as presets hold them: input "
     "level x - 12, output level 267 - y) to the channel L (luma), A (all colours), R, G or B of IN and writes OUT "
     "in the format of its extension",
     CurveVerb},
    {"canvas", "IN OUT W H POSITION",
     "puts IN on a white canvas of W x H (1 to 100000) at POSITION (0 top left, 4 centre, 8 bottom right) as the "
     "canvas dialog does, cutting what lies beyond, and writes OUT in the format of its extension",
     CanvasVerb},
    {"effecttile", "IN OUT ID",
     "writes the effect browser's preview of effect ID (0 to 101) for IN: its base thumbnail for tiles of "
     "185 x 185, sharpened, with the effect at strength 3 and at the thumbnail's size",
     EffectTileVerb},
    {"date", "FILE...", "prints the recording date of a JPEG, PNG or JPEG XL file's EXIF data as "
     "\"YYYY:MM:DD HH:MM:SS\", of several files one line each as \"FILE<tab>DATE\"; exit 1 when a file has none",
     DateVerb},
    {"rating", "FILE [STARS]",
     "prints the star rating of the file's XMP packet (0 without one), or writes STARS (0 to 5) into it; exit 1 "
     "when it was not written", RatingVerb},
    {"exif-set", "FILE IFD TAG TEXT",
     "sets the EXIF entry TAG (decimal or 0x hex) of directory IFD (0 main, 1 thumbnail, 2 EXIF, 3 GPS, 4 "
     "interoperability) of the JPEG file to TEXT, keeping every other byte and the file's times; exit 1 when "
     "it was not written",
     ExifSetVerb},
    {"iptc-add", "FILE RECORD TAG TEXT",
     "adds the IPTC dataset RECORD:TAG with TEXT (as UTF-8) to the JPEG file's record, keeping every other byte "
     "and the file's times; exit 1 when it was not written",
     IptcAddVerb},
    {"fileinfo", "FILE",
     "prints the rows of the file-information dialog (file, picture, EXIF, IPTC, comment and XMP) as the "
     "clipboard gets them: label, tabs to column 40, value; exit 1 when the file cannot be opened",
     FileInfoVerb},
    {"videothumb", "FILE OUT.png [--time S] [--size N]",
     "writes the browser's video thumbnail: the frame at S seconds (a random time in the middle without it), "
     "fitted into N x N; exit 1 when the file has no frame",
     VideoThumbVerb},
    {"transition", "OLD NEW KIND FRAME OUT [--backwards]",
     "plays the viewer's accelerated transition KIND (0-2 cross fades of 7, 30 and 80 frames, 3 slide away, 4 scale "
     "fade, 5 zoom and turn) from OLD to NEW on a picture of NEW's size and writes frame FRAME (from 1; 0 the "
     "last) as OUT; prints frames=N; exit 1 when a picture is beyond the renderer's largest bitmap",
     TransitionVerb},
    {"mediainfo", "FILE", "prints the information rows of a sound or video file (label, tab, value); exit 1 when "
                          "nothing was found",
     MediaInfoVerb},
    {"video-write", "OUT.wmv|OUT.avi [--preset P] [--codec C] [--fourcc XXXX] [--sound WAV] PICTURE...",
     "writes a video of the pictures, each one second at 25 frames per second, of the first picture's size: "
     "Windows Media with profile preset P (0 to 4; codec C, 0 to 4, with preset 2) or AVI with compressor XXXX "
     "(MJPG, XVID, DIVX, DX50, FMP4, MP4V, \"DIB \"); with --sound the WAV file's sound (WMV: 16-bit PCM of "
     "a profile's rate)",
     VideoWriteVerb},
    {"extract-audio", "IN OUT.wav", "writes the first sound stream of IN (at most 30 minutes) as a PCM WAV file",
     ExtractAudioVerb},
    {"capture", "OUT.wav SECONDS",
     "records SECONDS of sound from the default capture device (PulseAudio's default source, or that of the "
     "server PULSE_SERVER names) into a 44.1 kHz stereo 16-bit WAV file; exit 1 without a device",
     CaptureVerb},
    {"cache", "BASE [OUT]",
     "prints a tab-separated line per record of the thumbnail cache under BASE (number, path, size, width, height, "
     "bits, thumbnail width, height, kind, rating) and writes each current thumbnail upright as OUT/NNNNN.ppm; "
     "exit 1 when one does not read",
     CacheVerb},
    {"list", "export OUT.qsllist|OUT.m3u FILE... | import LIST",
     "export writes the files as a slideshow list or an M3U playlist (by OUT's extension), as the album "
     "export does; import prints the album's name (LIST), then the paths of its files that exist, one a line",
     ListVerb},
    {"associations", "list|install|remove",
     "install and remove register and take away the program's file associations, verbs and AutoPlay entry as "
     "\"-i\" and \"-u\" do, in the XDG folders of the environment; then every kind is printed, tab-separated: "
     "ProgID, probe extension, MIME type, \"owned\" or \"-\", and a last line for the AutoPlay entry",
     AssociationsVerb},
    {"thumbnails", "FOLDER BASE [--cell N] [--kind K] [--modern]",
     "makes or reads, as the browser's producers do, the thumbnail record of every file and sub-folder of "
     "FOLDER in the cache under BASE (cells of N x N pixels, payload kind K: 0 raw, 1 JPEG, 2 zlib; the "
     "modern style's covering fit) and prints \"made M read R\"",
     ThumbnailsVerb},
    {"loadfolder", "FOLDER BASE",
     "runs the grouped browser's folder loader over FOLDER with the cache under BASE (without places) and prints "
     "a tab-separated line per file (path, content class, average hash, checksum in hex), then \"made M read R\"",
     LoadFolderVerb},
    {"rotate-files", "right|left FILE...",
     "turns each FILE on disk by 90 degrees as the browser's rotation does (JPEG losslessly, times kept; files of "
     "several pages or frames, sounds, videos and read-only files stay as they are) and prints FILE<TAB>rotated or "
     "unchanged",
     RotateFilesVerb},
    {"groupview", "FOLDER BASE OUT.png [--mode N] [--modern] [--size WxH]",
     "renders the grouped thumbnail view of FOLDER as the browser shows it (grouping mode N, default 2; the "
     "modern style; a page of W x H pixels, default 1600x1000) from the cache under BASE, making the missing "
     "thumbnails first, into the PNG OUT, and prints \"groups G cells C\"",
     GroupViewVerb},
    {"save", "IN OUT [--still]",
     "writes IN in the format of OUT's extension as the program saves: the default quality settings, a DateTime "
     "when IN has no EXIF, the program as Software; --still writes one picture of an animation",
     SaveVerb},
    {"quality-for-size", "IN EXT KB",
     "prints the quality at which IN written as EXT (jpg, webp, jxl, jp2, jxr, jng) comes nearest KB kilobytes "
     "from below, found as the save-as dialog finds it",
     QualityForSizeVerb},
    {"backup", "FILE",
     "keeps FILE's current content in the photo backups of $XDG_CONFIG_HOME and writes their list; exit 1 when "
     "it could not be kept",
     BackupVerb},
    {"backups", "FILE", "prints the number and backup file of each of FILE's photo backups, oldest first; exit 1 "
                        "without any",
     BackupsVerb},
    {"restore", "FILE NUMBER",
     "puts the photo backup NUMBER over FILE in one step, after backing up its current content; exit 1 when FILE "
     "was left as it was",
     RestoreVerb},
    {"copy-to", "FOLDER overwrite|rename|skip FILE...",
     "copies each FILE or folder into FOLDER; an existing target is overwritten whole, given the next free "
     "\"name (N).ext\" or skipped (folders are merged); prints SOURCE<TAB>TARGET of each file placed; exit 1 "
     "when a file stayed behind",
     CopyToVerb},
    {"move-to", "FOLDER overwrite|rename|skip FILE...",
     "moves each FILE or folder into FOLDER as copy-to copies, also across file systems; a file that could not "
     "move stays whole where it was; exit 1 when one stayed",
     MoveToVerb},
    {"trash", "FILE...", "moves each FILE into the freedesktop trash; exit 1 when one stayed", TrashVerb},
    {"pdf", "OUT FILE...", "writes the pictures among the FILEs as the pages of one PDF OUT; exit 1 when it failed",
     PdfVerb},
    {"metasearch", "FILE WORD", "exit 0 when WORD is in FILE's EXIF, IPTC (JPEG) or XMP texts, else 1",
     MetaSearchVerb},
    {"open-preview", "FILE",
     "prints where the open dialog's 184 x 123 preview draws FILE (x y width height), its size, colours and "
     "memory size",
     OpenPreviewVerb},
    {"jpeg-clean", "SRC [DST] [--optimize] [--progressive] [--trim] [--gray] [--copy N] [--remove-gps]",
     "rewrites the JPEG losslessly as jpegtran does with the same switches (copy 0 none, 1 comments, 2 all, 3 all "
     "but ICC, 4 ICC), into DST or in place keeping its times; --remove-gps then removes the GPS tags; exit 1 "
     "when it failed, the file left as it was",
     JpegCleanVerb},
    {"jpeg-transform", "SRC [DST] CODE",
     "turns the JPEG losslessly (1 mirror, 2 flip, 3 transpose, 4 transverse, 5, 6, 7 rotate 90, 180, 270 "
     "clockwise) as jpegtran -copy all -optimize -trim does, into DST or in place keeping its times and setting "
     "the EXIF orientation to 1; in place, 8 turns it by its EXIF orientation; exit 1 when it failed",
     JpegTransformVerb},
    {"animation", "--format gif|mng|png|tif|dcx|pdf [--delay MS] [--resize] OUT FILE...",
     "writes one frame of each FILE into the animation or multi-page file OUT (resized to the first with "
     "--resize); animated sources of a png run become PNGs of their own names beside OUT; prints what it wrote, "
     "exit 1 with the error",
     AnimationVerb},
    {"png-optimise", "[--no-zopfli] [--no-colours] [--remove-exif] [--remove-gps] FILE...",
     "rewrites each PNG or layered document in place, smaller and showing the same, keeping its times; prints the "
     "totals, exit 1 with the first file that could not be read",
     PngOptimiseVerb},
    {"batch-print", "FILE...",
     "prints every FILE in one job on the saved printer (or the default one) with the saved layout; exit 1 with "
     "the first file that did not print",
     BatchPrintVerb},
    {"stereo-export", "--style 0-3 OUTDIR FILE...",
     "saves the left view (0), the right view (1), both (2) or both side by side (3) of each MPO or JPS FILE as "
     "JPEG files in OUTDIR; prints what it wrote, exit 1 with the first file that is no stereo pair",
     StereoExportVerb},
    {"burn", "--drive N --title T [--no-finalize] [--verify] FILE...",
     "burns the files flat in the root of a blank disc titled T in drive N (the drives TVQ_BURN_DRIVES names as "
     "\"stdio:PATH\" first), closed unless --no-finalize, read back and compared with --verify; prints what it "
     "burnt, exit 1 with the error text",
     BurnVerb},
    {"rename-pattern", "NAME PATTERN [--counter N] [--date \"YYYY-MM-DD HH:MM:SS\"]",
     "prints the new name batch rename gives NAME with the stored clean-up switches; exit 1 when it is no "
     "acceptable name",
     RenamePatternVerb},
    {"rename", "PATTERN [--start N] FILE...",
     "renames the files in order after the pattern with the stored clean-up switches, never replacing a file; "
     "exit 1 naming the failing pair (nothing moved when a new name is not acceptable)",
     RenameVerb},
    {"file-date", "(--custom \"YYYY-MM-DD HH:MM:SS\" | --from access|modified|creation|exif) [--modified] "
                  "[--creation] [--exif] FILE...",
     "sets the chosen local time as each file's modified time and, for JPEG and PNG, its EXIF dates; exit 1 "
     "naming the first file not changed (the creation time cannot be set here)",
     FileDateVerb},
    {"calendar", "[--style N] [--dpi N] [--start YYYY-MM] [--sunday] [--no-shadow] [--pdf] OUT FILE...",
     "makes one calendar page per picture in style N (0 Classic, 1 Modern, 2 Informational, 3 Whole year) at the "
     "resolution (kept within 72 to 900), the first page showing the start month (default January of this "
     "year); writes \"OUT without extension - YYYY MM.png\" pages, or with --pdf the one PDF OUT, printing each "
     "written path; exit 1 with the error text",
     CalendarVerb},
    {"collage", "[--style N] [--orientation N] [--dpi N] [--seed N] [--frame F] [--document] OUT FILE...",
     "composes the pictures on one A4 page (style 0 Pinboard, 1 Sorted; orientation 0 upright, 1 lying) with the "
     "frame picture F (the program's Polaroid frame by default) and the random numbers of seed N, and writes the "
     "PNG OUT, or with --document the layered document OUT of one picture object per file; prints OUT; exit 1 "
     "with the error text",
     CollageVerb},
    {"album",
     "[--name N] [--format 0|1|2] [--type 0|1|2] [--title T] [--subtitle T] [--design D] [--shrink W H | "
     "--no-shrink] [--thumb W H] [--write-filename] [--write-attributes] [--write-size] [--write-date] "
     "[--write-caption] [--overwrite] DIR FILE...",
     "writes the HTML album of the pictures into DIR as the album wizard does: index pages N01.html ... (N "
     "\"MyPhotos\") of 24 entries, pictures converted to GIF, JPG or PNG (1) or copied, thumbnails and a page "
     "per picture (type 0), a pop-up page (1) or direct links (2), in the look of design D of HTMLGallery "
     "beside tvqimg; an existing album is replaced only with --overwrite; prints each written file; exit 1 with "
     "the error text; opens no browser",
     AlbumVerb},
    {"contact-sheet",
     "[--cols N] [--rows N] [--orientation N] [--test-page] [--printer NAME | --render OUT.png [--dpi N]] FILE...",
     "prints the pictures as a contact sheet of N columns and rows (kept within 1 to 100) on the default printer "
     "or the named one and prints the number of pages; with --render the first page is drawn on an A4 sheet at N "
     "DPI (300 by default) into the new PNG file OUT instead; exit 1 with the error text",
     ContactSheetVerb},
    {"slideshow",
     "OUT.wmv [--resolution N] [--display S] [--transition S] [--type N] [--music FILE] [--burn N] PICTURE...",
     "renders the pictures into the Windows Media video OUT at the resolution N (0 800 x 480 ... 5 3840 x 2160, "
     "1920 x 1080 by default), each shown S seconds (5) after a transition of S seconds (3, 0 for none) of type N "
     "(0 cross-fade, 1 zoom in, 2 push left, 3 push up) over the blurred enlargement of the picture, with the music "
     "FILE looped under it; with --burn the video then goes onto the blank disc of recorder N with its playlist; "
     "prints OUT; exit 1 with the error text",
     SlideShowVerb},
    {"panorama", "[--no-cut] OUT FILE...",
     "stitches the first eight pictures that load into the new PNG file OUT with the vision library beside "
     "tvqimg, cut to the largest rectangle free of the blank border unless --no-cut; prints OUT; exit 1 with the "
     "error text (fewer than two pictures, no library, no panorama)",
     PanoramaVerb},
    {"merge", "[--orientation N] [--background RRGGBB] [--mirror] [--no-color-effect] [--preview] OUT FILE...",
     "lays the pictures over each other on one A4 page at 600 DPI (72 with --preview; orientation 0 upright, 1 "
     "lying, the default), each covering the page with opacity 255 / n, every second one mirrored with --mirror, "
     "with the colour look unless --no-color-effect, and writes OUT; prints OUT; exit 1 with the error text",
     MergeVerb},
    {"wallpaper", "[--style N] [--background RRGGBB] [--render OUT] FILE...",
     "makes the pictures the desktop's background, the first file for the first monitor and so on (the last for "
     "the rest), placed by style N (0 tile, 1 centre, 2 stretch, 3 fit, 4 fill, the default) on the colour; "
     "prints the bitmap written for the desktop, or with --render writes the composed bitmap to OUT instead of "
     "setting it; exit 1 with the error text",
     WallpaperVerb},
};
} // namespace

// Looks the name up by a linear scan and returns a pointer into kVerbs, which stays valid for the
// whole run and must not be freed, or nullptr for an unknown name. The comparison covers the whole
// text and is case-sensitive: "batch" does not match "batchlist", and "Info" finds nothing. The
// caller has to test for nullptr before using the row.
const Verb* FindVerb(std::string_view name)
{
    // The first match wins, so a second row with the same name would still be listed in the help
    // but could not be reached.
    for (const Verb& verb : kVerbs)
        if (name == verb.name)
            return &verb;
    // An empty name ends here, since no row has one, and so does "--help", which is not in the
    // table and has to be handled by the caller.
    return nullptr;
}

// Prints only the syntax, without the summaries, and returns a status for the caller to exit with.
// It writes to stderr so that a wrong call does not put help text into output a script is reading.
int Usage()
{
    // Holds the text for the first six columns of the next line: the word on the first row, blanks
    // after it.
    const char* lead = "usage:";
    for (const Verb& verb : kVerbs)
    {
        // "usage:" is exactly six characters, so %-6s adds nothing to it and pads the later empty
        // lead to six blanks. With the blank that follows, "tvqimg" starts in the eighth column on
        // each line.
        std::fprintf(stderr, "%-6s tvqimg %s %s\n", lead, verb.name, verb.arguments);
        lead = "";
    }
    // Written by hand because --help has no row. The seven blanks match the padded lead and its
    // separator; a change of the width above has to be repeated here.
    std::fprintf(stderr, "       tvqimg --help\n");
    // 2 keeps a wrong command line apart from the 1 that many rows document for a verb that ran
    // and failed.
    return 2;
}

// The requested counterpart of Usage: it goes to stdout, so it can be piped into a pager, includes
// the summaries and returns 0, since asking for help is no error.
int Help()
{
    std::printf("tvqimg: the image-file layer on the command line, for tests, benchmarks and debugging.\n\n");
    // The texts are passed as %s arguments, not as the format, so a percent sign in a row would
    // print as it stands. Summaries are not wrapped: each is one long line after the indent,
    // however its literal is split in the table.
    for (const Verb& verb : kVerbs)
        std::printf("  tvqimg %s %s\n      %s\n", verb.name, verb.arguments, verb.summary);
    return 0;
}
