; The Windows installer for Kest. Built by the Windows build (target
; "installer"), which passes the version, the module and the tree:
;   makensis -DKEST_VERSION=1.2.3 -DKEST_PUBLISHER=... -DKEST_MODULE=Kest.clap
;            -DKEST_SOURCE_DIR=... -DKEST_OUTFILE=setup.exe kest.nsi
;
; Kest.clap goes to the CLAP folder that 64-bit hosts scan,
; %COMMONPROGRAMFILES%\CLAP; the manual, its pictures, the licence and the
; uninstaller to a folder of Kest's own under Program Files. Both installer
; and uninstaller run silently with /S. The uninstaller removes exactly those
; files and the Add/Remove Programs entry, and never another file of the CLAP
; folder.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kest"
!define CLAP_DIR "$COMMONFILES64\CLAP"

Name "Kest"
OutFile "${KEST_OUTFILE}"
InstallDir "$PROGRAMFILES64\Kest"
BrandingText "Kest ${KEST_VERSION}"

VIProductVersion "${KEST_VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Kest"
VIAddVersionKey /LANG=1033 "CompanyName" "${KEST_PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "Kest ${KEST_VERSION} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${KEST_VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductVersion" "${KEST_VERSION}.0"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) ${KEST_PUBLISHER}"

!define MUI_WELCOMEPAGE_TEXT "This installs Kest ${KEST_VERSION}, a clipper and stereo-linked sample-peak limiter, as a CLAP plug-in for 64-bit hosts.$\r$\n$\r$\nThe plug-in goes to $COMMONFILES64\CLAP, where CLAP hosts find it; the manual goes to $PROGRAMFILES64\Kest.$\r$\n$\r$\nClose your audio programs before you continue, so that an older Kest.clap can be replaced."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${KEST_SOURCE_DIR}/LICENSE"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "Kest ${KEST_VERSION} is installed. Let your host scan for new plug-ins to find it.$\r$\n$\r$\nThe manual, manual.md, is in $INSTDIR."
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "This removes Kest.clap from $COMMONFILES64\CLAP (other plug-ins there stay) and the manual from the folder below."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The manual's pictures by name, so that the uninstaller removes exactly them.
!macro InstallPicture NAME
  File "${KEST_SOURCE_DIR}/docs/pictures/${NAME}"
!macroend
!macro DeletePicture NAME
  Delete "$INSTDIR\pictures\${NAME}"
!macroend
!macro ForEachPicture ACTION
  !insertmacro ${ACTION} levels.png
  !insertmacro ${ACTION} reduction.png
  !insertmacro ${ACTION} spectrum.png
!macroend

; The CLAP folder and the uninstall key are the machine's: without
; administrator rights (UAC off and a standard account) stop before writing
; anything, with Windows' "elevation required" code for silent runs.
!macro RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    IfSilent +2
      MessageBox MB_ICONSTOP "Kest is installed for all users of this computer. Please run this program as an administrator."
    SetErrorLevel 740
    Quit
  ${EndIf}
  SetRegView 64
!macroend

Function .onInit
  !insertmacro RequireAdmin
FunctionEnd

Function un.onInit
  !insertmacro RequireAdmin
FunctionEnd

Section "Kest"
  ; An upgrade writes over the older files: the same names in the same places.
  SetOverwrite on
  SetOutPath "${CLAP_DIR}"
  File "/oname=Kest.clap" "${KEST_MODULE}"

  SetOutPath "$INSTDIR"
  File "/oname=manual.md" "${KEST_SOURCE_DIR}/docs/manual.md"
  File "/oname=LICENSE.txt" "${KEST_SOURCE_DIR}/LICENSE"
  SetOutPath "$INSTDIR\pictures"
  !insertmacro ForEachPicture InstallPicture
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; What Add/Remove Programs shows. The size counts both folders' files.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${GetSize} "${CLAP_DIR}" "/M=Kest.clap /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kest"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${KEST_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${KEST_PUBLISHER}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only what the installer wrote; the CLAP folder and anything else in it stay.
  Delete /REBOOTOK "${CLAP_DIR}\Kest.clap"
  Delete "$INSTDIR\manual.md"
  Delete "$INSTDIR\LICENSE.txt"
  !insertmacro ForEachPicture DeletePicture
  RMDir "$INSTDIR\pictures"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
