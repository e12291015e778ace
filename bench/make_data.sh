#!/bin/sh
# Photo-like JPEGs for the benchmarks: smooth colour gradients, blotches and grain, saved at
# quality 90 like a camera's. Four of 24 MP (6000 x 4000) and two of 12 MP (4000 x 3000), and the
# four of 24 MP again with an EXIF thumbnail, again under a ProPhoto RGB colour profile (needs
# exiftool), again progressive (q24_*, the same pictures losslessly rewritten by jpegtran), and again
# as CMYK separations under ghostscript's SWOP-like profile (cmyk24_*, made by Little CMS's jpgicc),
# and with 4:2:0 chroma (c24_*).
# usage: bench/make_data.sh [folder]   (default: bench/data beside this script)
set -e
# ImageMagick draws the pictures; exiftool gives them the camera's thumbnail.
bash "$(dirname "$0")/../tools/deps.sh" imagemagick libimage-exiftool-perl colord-data libjpeg-turbo-progs \
    liblcms2-utils libgs-common
out=${1:-$(dirname "$0")/data}
mkdir -p "$out"
make_one() { # name width height seed colour1 colour2
    [ -f "$out/$1.jpg" ] && return
    convert -seed "$4" -size "$2x$3" "gradient:$5-$6" \
        \( -size "$(($2 / 20))x$(($3 / 20))" xc: +noise Random -blur 0x1.5 -resize "$2x$3!" \) \
        -compose softlight -composite \
        \( -size "$2x$3" xc:gray50 -attenuate 0.25 +noise Gaussian \) \
        -compose overlay -composite -quality 90 "$out/$1.jpg"
}
make_one p24_1 6000 4000 1 '#203060' '#e0a040'
make_one p24_2 6000 4000 2 '#306020' '#a0c0e0'
make_one p24_3 6000 4000 3 '#602030' '#f0e0a0'
make_one p24_4 6000 4000 4 '#101010' '#c0c0c0'
make_one p12_1 4000 3000 5 '#203060' '#e0a040'
make_one p12_2 4000 3000 6 '#404020' '#80a0f0'
# Progressive, as some cameras and most web exports save: the decoder keeps the whole picture's
# coefficients until the last scan.
for i in 1 2 3 4; do
    [ -f "$out/q24_$i.jpg" ] || jpegtran -progressive -copy all "$out/p24_$i.jpg" >"$out/q24_$i.jpg"
done
# CMYK as a print shop's program saves it: YCCK stored inverted with Adobe's marker, the profile
# embedded, at quality 90 (jpgicc keeps every channel at full resolution above 70).
for i in 1 2 3 4; do
    [ -f "$out/cmyk24_$i.jpg" ] ||
        jpgicc -q90 -e -o/usr/share/color/icc/ghostscript/default_cmyk.icc "$out/p24_$i.jpg" "$out/cmyk24_$i.jpg"
done
# The same four with chroma subsampled 4:2:0 at quality 92, as cameras save (ImageMagick keeps full
# chroma at quality 90): bench_heap --decoders measures its bands on both.
for i in 1 2 3 4; do
    [ -f "$out/c24_$i.jpg" ] || djpeg "$out/p24_$i.jpg" | cjpeg -sample 2x2 -quality 92 -optimize >"$out/c24_$i.jpg"
done
# The same four 24 MP pictures with a camera's EXIF thumbnail of 160 x 107 (the photo's 3:2).
if command -v exiftool >/dev/null; then
    for i in 1 2 3 4; do
        [ -f "$out/x24_$i.jpg" ] && continue
        convert "$out/p24_$i.jpg" -resize 160x107! -quality 85 "$out/thumb_$i.jpg"
        cp "$out/p24_$i.jpg" "$out/x24_$i.jpg"
        exiftool -q -overwrite_original "-ThumbnailImage<=$out/thumb_$i.jpg" "$out/x24_$i.jpg"
        rm "$out/thumb_$i.jpg"
    done
    # The same four under colord's ProPhoto RGB profile, as an editor saves them.
    for i in 1 2 3 4; do
        [ -f "$out/pp24_$i.jpg" ] && continue
        cp "$out/p24_$i.jpg" "$out/pp24_$i.jpg"
        exiftool -q -overwrite_original "-ICC_Profile<=/usr/share/color/icc/colord/ProPhotoRGB.icc" "$out/pp24_$i.jpg"
    done
else
    echo "exiftool (libimage-exiftool-perl) is missing: no x24_*.jpg with EXIF thumbnails, no pp24_*.jpg" >&2
fi
ls -l "$out"
