; The Windows installer: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\pemi2, a Start-menu entry, an uninstaller in Apps & features.
; The uninstaller removes what it installed and nothing of the player's: the best score and
; screenshots stay where they are. makensis -DVERSION=... -DSTAGE=... -DOUT=... pemi2.nsi
Unicode true
; A 64-bit installer for a 64-bit game (and one that 64-bit Wine runs in the tests).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
Name "PEMIROKU 2 -Sink or Swim-"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\pemi2"
Icon "${STAGE}\pemi2.ico"
UninstallIcon "${STAGE}\pemi2.ico"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "pemi2"
VIAddVersionKey "FileDescription" "PEMIROKU 2 -Sink or Swim- installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "pemi2 maintainers"

; English, or Japanese where the user's Windows speaks it; the first dialog offers either.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Japanese.nlf"
LangString CHOOSE_TITLE ${LANG_ENGLISH} "PEMIROKU 2 setup"
LangString CHOOSE_TITLE ${LANG_JAPANESE} "PEMIROKU 2 セットアップ"
LangString CHOOSE_TEXT ${LANG_ENGLISH} "Please choose the language of the setup."
LangString CHOOSE_TEXT ${LANG_JAPANESE} "セットアップで使う言語を選んでください。"

Function .onInit
  IfSilent chosen
  Push ""
  Push ${LANG_ENGLISH}
  Push "English"
  Push ${LANG_JAPANESE}
  Push "日本語"
  Push A  ; the count of choices, counted by the plug-in
  LangDLL::LangDialog "$(CHOOSE_TITLE)" "$(CHOOSE_TEXT)"
  Pop $LANGUAGE
  StrCmp $LANGUAGE "cancel" 0 chosen
  Abort
  chosen:
FunctionEnd

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\pemi2"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "pemi2"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\pemi2.exe"
  File "${STAGE}\pemi2-pi.exe"
  File "${STAGE}\qx2.pi"
  File "${STAGE}\README.txt"
  File "${STAGE}\README-ja.txt"
  File "${STAGE}\COPYRIGHT.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\PEMIROKU 2.lnk" "$INSTDIR\pemi2.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "PEMIROKU 2 -Sink or Swim-"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "pemi2 maintainers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pemi2.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; The installed files by name: a PEMI2.DAT the player keeps beside the program stays.
  Delete "$INSTDIR\pemi2.exe"
  Delete "$INSTDIR\pemi2-pi.exe"
  Delete "$INSTDIR\qx2.pi"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\README-ja.txt"
  Delete "$INSTDIR\COPYRIGHT.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\PEMIROKU 2.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
