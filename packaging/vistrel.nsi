; Windows installers of Vistrel and the SATLYX Capture filter, built by scripts/package with
; makensis, one per width of Windows:
; - ARCH=x64 (a 64-bit installer): the 64-bit viewer and the capture filter in both widths, because
;   32-bit and 64-bit media applications each load only a filter of their own width;
; - ARCH=x86 (a 32-bit installer, for 32-bit Windows): the 32-bit viewer and the 32-bit filter.
; Both carry the help vistrel.chm. Defines expected: ARCH, VERSION, X64_DIR, X86_DIR (bin folders
; of the two cross builds), HELP_FILE, OUTFILE.
;
; Uninstalling leaves the user's settings (HKCU\Software\Corvanex\Vistrel, and the filter's
; HKCU\Software\SATLYX Capture) unless the user says otherwise in the question, or passes
; /REMOVESETTINGS to a silent uninstall.

!if "${ARCH}" == "x64"
  Target amd64-unicode
!else
  Unicode true
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Vistrel"
!define PUBLISHER "Corvanex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vistrel"
!define SETTINGS_KEY "Software\Corvanex\Vistrel"
!define FILTER_SETTINGS_KEY "Software\SATLYX Capture"
!define FILTER "SATLYXSource.ax"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
!if "${ARCH}" == "x64"
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "0.0.0.0"
VIAddVersionKey /LANG=1031 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "FileDescription" "${PRODUCT} Installation"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "${PUBLISHER}"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\vistrel.exe"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Var RemoveSettings

; RunRegsvr32 BITS ARGS: runs the system's regsvr32 of that width; $0 holds its exit code, or
; "not started".
!macro RunRegsvr32 BITS ARGS
  StrCpy $0 "not started"
  ClearErrors
  !if "${ARCH}" == "x64"
    ${If} ${BITS} == 64
      ExecWait '"$SYSDIR\regsvr32.exe" ${ARGS}' $0
    ${Else}
      ExecWait '"$WINDIR\SysWOW64\regsvr32.exe" ${ARGS}' $0
    ${EndIf}
  !else
    ExecWait '"$SYSDIR\regsvr32.exe" ${ARGS}' $0
  !endif
  ${If} ${Errors}
    StrCpy $0 "not started"
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext all
  !if "${ARCH}" == "x64"
    SetRegView 64
    ${IfNot} ${RunningX64}
      MessageBox MB_OK|MB_ICONSTOP "Dieses Installationsprogramm ist für 64-Bit-Windows. Bitte vistrel-setup-x86.exe verwenden." /SD IDOK
      Abort
    ${EndIf}
  !endif
FunctionEnd

Section "Vistrel"
  SetOutPath "$INSTDIR"
  !if "${ARCH}" == "x64"
    File "${X64_DIR}/vistrel.exe"
  !else
    File "${X86_DIR}/vistrel.exe"
  !endif
  File "${HELP_FILE}"

  !if "${ARCH}" == "x64"
    SetOutPath "$INSTDIR\x64"
    File "${X64_DIR}/${FILTER}"
    !insertmacro RunRegsvr32 64 '/s "$INSTDIR\x64\${FILTER}"'
    ${If} $0 != 0
      MessageBox MB_OK|MB_ICONEXCLAMATION "Der Capture-Filter (64 Bit) konnte nicht registriert werden ($0)." /SD IDOK
      SetErrorLevel 2
    ${EndIf}
  !endif
  SetOutPath "$INSTDIR\x86"
  File "${X86_DIR}/${FILTER}"
  !insertmacro RunRegsvr32 32 '/s "$INSTDIR\x86\${FILTER}"'
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "Der Capture-Filter (32 Bit) konnte nicht registriert werden ($0)." /SD IDOK
    SetErrorLevel 2
  ${EndIf}

  ; The viewer keeps its channel lists and snapshots in its working folder; Program Files is not
  ; writable for users, so the shortcuts start it in the shared documents.
  CreateDirectory "$DOCUMENTS\${PRODUCT}"
  SetOutPath "$DOCUMENTS\${PRODUCT}"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\vistrel.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}-Hilfe.lnk" "$INSTDIR\vistrel.chm"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} deinstallieren.lnk" "$INSTDIR\uninstall.exe"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vistrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Function un.onInit
  SetShellVarContext all
  !if "${ARCH}" == "x64"
    SetRegView 64
  !endif
  StrCpy $RemoveSettings 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVESETTINGS" $R1
  ${IfNot} ${Errors}
    StrCpy $RemoveSettings 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !if "${ARCH}" == "x64"
    !insertmacro RunRegsvr32 64 '/u /s "$INSTDIR\x64\${FILTER}"'
  !endif
  !insertmacro RunRegsvr32 32 '/u /s "$INSTDIR\x86\${FILTER}"'

  Delete /REBOOTOK "$INSTDIR\x64\${FILTER}"
  Delete /REBOOTOK "$INSTDIR\x86\${FILTER}"
  RMDir "$INSTDIR\x64"
  RMDir "$INSTDIR\x86"
  Delete "$INSTDIR\vistrel.exe"
  Delete "$INSTDIR\vistrel.chm"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}-Hilfe.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT} deinstallieren.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  ; Channel lists and snapshots the viewer wrote stay; the folder goes only when empty.
  RMDir "$DOCUMENTS\${PRODUCT}"

  ${If} $RemoveSettings != 1
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "Sollen auch Ihre persönlichen Einstellungen von Vistrel (Adresse der Box, Zugangsdaten, Favoriten) gelöscht werden?" \
      /SD IDNO IDNO keep_settings
    StrCpy $RemoveSettings 1
  keep_settings:
  ${EndIf}
  ${If} $RemoveSettings == 1
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Corvanex"
    DeleteRegKey HKCU "${FILTER_SETTINGS_KEY}"
  ${EndIf}

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
