; Installer of both programs for 64-bit Windows, made by ./build.sh windows
; package with makensis. Defines from the build:
;   VERSION  the project version      STAGE    folder with everything installed
;   OUTFILE  the installer to write   UNINSTALL_LIST  Delete/RMDir lines for STAGE
Unicode true
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "Mendprobe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define GZ_PROGID "Mendprobe.Packprobe.gz"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "Software\${PRODUCT}" "InstallDir"
RequestExecutionLevel admin

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "French"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Programs"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Mailmend.lnk" "$INSTDIR\mailmend.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Packprobe.lnk" "$INSTDIR\packprobe.exe"

  ; Packprobe is offered for .gz and .gze files ("Open with"); the program
  ; that opens them by default stays as it was.
  WriteRegStr HKLM "Software\Classes\${GZ_PROGID}" "" "Gz file (Packprobe)"
  WriteRegStr HKLM "Software\Classes\${GZ_PROGID}\DefaultIcon" "" "$INSTDIR\packprobe.exe,0"
  WriteRegStr HKLM "Software\Classes\${GZ_PROGID}\shell\open\command" "" '"$INSTDIR\packprobe.exe" "%1"'
  WriteRegStr HKLM "Software\Classes\.gz\OpenWithProgids" "${GZ_PROGID}" ""
  WriteRegStr HKLM "Software\Classes\.gze\OpenWithProgids" "${GZ_PROGID}" ""
  WriteRegStr HKLM "Software\Classes\Applications\packprobe.exe\SupportedTypes" ".gz" ""
  WriteRegStr HKLM "Software\Classes\Applications\packprobe.exe\SupportedTypes" ".gze" ""

  WriteRegStr HKLM "Software\${PRODUCT}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (Mailmend, Packprobe)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The mendprobe developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}\Mailmend.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Packprobe.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegValue HKLM "Software\Classes\.gz\OpenWithProgids" "${GZ_PROGID}"
  DeleteRegValue HKLM "Software\Classes\.gze\OpenWithProgids" "${GZ_PROGID}"
  DeleteRegKey /ifempty HKLM "Software\Classes\.gz\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\.gz"
  DeleteRegKey /ifempty HKLM "Software\Classes\.gze\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\.gze"
  DeleteRegKey HKLM "Software\Classes\${GZ_PROGID}"
  DeleteRegKey HKLM "Software\Classes\Applications\packprobe.exe"
  DeleteRegKey HKLM "Software\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; Only what the installer put there (the staged files, listed by the build
  ; in UNINSTALL_LIST), so that files the user added to the folder stay.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
