#!/usr/bin/env bash
# Builds the .deb and the .tar.gz from a build tree into a scratch folder and
# checks their names, control fields and contents.
#
#   check-packages.sh BUILD_DIR PACKAGE_NAME VERSION [EMULATOR...]
#
# A cross build names its emulator, which then runs the unpacked programs. The
# environment names the variants, KELVANO_VARIANTS="1 2", as the rows give them.
set -euo pipefail
read -r -a variants <<<"${KELVANO_VARIANTS:?the variants, from the rows}"

build=$1
name=$2
version=$3
emulator=("${@:4}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G 'DEB;TGZ' -B "$scratch/out") \
     >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi

shopt -s nullglob
debs=("$scratch/out/${name}_${version}"_*.deb)
tgzs=("$scratch/out/${name}-${version}"-*.tar.gz)
[ ${#debs[@]} -eq 1 ] || { ls "$scratch/out" >&2; echo "FAIL: no single ${name}_${version}_*.deb" >&2; exit 1; }
[ ${#tgzs[@]} -eq 1 ] || { ls "$scratch/out" >&2; echo "FAIL: no single ${name}-${version}-*.tar.gz" >&2; exit 1; }
deb=${debs[0]}
tgz=${tgzs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[[ "$(field Maintainer)" == *" <"*@*">" ]] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -z "$(field Homepage)" ] || fail "Homepage is '$(field Homepage)', and the project has none"
description=$(field Description)
[ -n "$(head -n1 <<<"$description")" ] || fail "the Description has no summary line"
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "the Description has no long text"
grep -q 'RB.EXE' <<<"$description" || fail "the Description does not say what is patched"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends is '$(field Depends)'"

# A link shows as "NAME -> TARGET": keep the name.
dpkg-deb -c "$deb" | awk '{ print ($(NF-1) == "->") ? $(NF-2) : $NF }' >"$scratch/deb.list"
in_deb=()
for variant in "${variants[@]}"; do
  in_deb+=("./usr/bin/KELVANO$variant" "./usr/bin/kelvano$variant" "./usr/share/man/man1/KELVANO$variant.1.gz"
           "./usr/share/man/man1/kelvano$variant.1.gz")
done
for file in "${in_deb[@]}" \
            "./usr/share/doc/$name/README.md" "./usr/share/doc/$name/copyright" \
            "./usr/share/doc/$name/changelog.gz" "./usr/share/doc/$name/docs/first-screen.svg"; do
  grep -qxF "$file" "$scratch/deb.list" || fail "the .deb lacks $file"
done
if grep -v -e '^\./usr/bin/' -e '^\./usr/share/man/' -e "^\./usr/share/doc/$name/" \
        -e '^\./$' -e '^\./usr/$' -e '^\./usr/share/$' -e '^\./usr/share/doc/$' \
        "$scratch/deb.list" >"$scratch/extra"; then
  fail "the .deb carries more than the programs, pages and docs: $(head -3 "$scratch/extra")"
fi
mkdir "$scratch/deb"
dpkg-deb -x "$deb" "$scratch/deb"
grep -q '^License: MIT$' "$scratch/deb/usr/share/doc/$name/copyright" || fail "the .deb's copyright names no MIT licence"
for variant in "${variants[@]}"; do
  shown=$("${emulator[@]}" "$scratch/deb/usr/bin/kelvano$variant" --version 2>&1) || true
  [ "$shown" = "KELVANO$variant 1.00" ] || fail "the .deb's kelvano$variant --version says '$shown'"
done

top=$(basename "$tgz" .tar.gz)
tar -tzf "$tgz" >"$scratch/tgz.list"
in_tgz=()
for variant in "${variants[@]}"; do in_tgz+=("bin/KELVANO$variant" "share/man/man1/KELVANO$variant.1.gz"); done
for file in "${in_tgz[@]}" \
            "share/doc/$name/README.md" "share/doc/$name/copyright"; do
  grep -qxF "$top/$file" "$scratch/tgz.list" || fail "the .tar.gz lacks $top/$file"
done

[ "$failures" -eq 0 ] || exit 1
echo "packages $(basename "$deb") and $(basename "$tgz"): all checks passed"
