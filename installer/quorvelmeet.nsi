; Windows installer of Quorvel Meet: the host, the demo product, the engine
; libraries, the crash reporter and the updaters; the installation's registry
; configuration, the quorvelmeet:// link scheme, the updater service, a
; Start-menu entry and an uninstaller that takes all of it away again.
;
; Built by the CMake target quorvelmeet_installer, which defines:
;   QM_BIN      the folder of the built programs and libraries
;   QM_FILES    the generated list of those to install (macro QM_EACH_FILE)
;   QM_VERSION  the four-part version
;   QM_ICON     the program's icon
;   QM_OUTFILE  the installer to write
;
; Silent: quorvelmeet-setup.exe /S [/D=C:\folder], uninstall.exe /S; a copy of
; the uninstaller that waits: uninstall.exe /S _?=C:\folder (last, unquoted).

Unicode true
SetCompressor zlib
RequestExecutionLevel admin

!include LogicLib.nsh
!include "${QM_FILES}"

; The host's default product and state: a link without a product names them.
!define PRODUCT "quorvelmeet"
!define STATE "production"
!define DISPLAY_NAME "Quorvel Meet"
!define VENDOR "Quorvel"
!define HOST "quorvelmeet.exe"
!define SERVICE_PROGRAM "qmUpdaterService.exe"
!define UNINSTALLER "uninstall.exe"
!define CONFIG_KEY "SOFTWARE\${VENDOR}\${PRODUCT}\${STATE}"
!define SCHEME_KEY "${PRODUCT}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Under the common application data folder, next to the updater's log.
!define STAGING_PARENT "$APPDATA\${VENDOR}\${PRODUCT}"
!define STAGING "${STAGING_PARENT}\staging"
!define VENDOR_FOLDER "$PROGRAMFILES\${VENDOR}"
!define DEFAULT_FOLDER "${VENDOR_FOLDER}\${DISPLAY_NAME}"
!define MENU_FOLDER "$SMPROGRAMS\${DISPLAY_NAME}"
; The folder the path check runs from: SYSTEM and the administrators only,
; nothing inherited.
!define CHECK_FOLDER_SECURITY "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
; The host keeps double quotes as part of a link, so %1 stands unquoted.
!define OPEN_COMMAND '"$INSTDIR\${HOST}" %1'

Name "${DISPLAY_NAME}"
OutFile "${QM_OUTFILE}"
Icon "${QM_ICON}"
UninstallIcon "${QM_ICON}"
InstallDir "${DEFAULT_FOLDER}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${QM_VERSION}"
VIAddVersionKey "ProductName" "${DISPLAY_NAME}"
VIAddVersionKey "CompanyName" "${VENDOR}"
VIAddVersionKey "FileDescription" "${DISPLAY_NAME} Setup"
VIAddVersionKey "FileVersion" "${QM_VERSION}"
VIAddVersionKey "ProductVersion" "${QM_VERSION}"
VIAddVersionKey "LegalCopyright" "${VENDOR}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!macro QM_INSTALL_FILE NAME
  File "${QM_BIN}/${NAME}"
!macroend

!macro QM_REMOVE_FILE NAME
  Delete "$INSTDIR\${NAME}"
!macroend

; Runs the service program of this installation with a switch; leaves its
; exit code (or "error") on the stack.
!macro QM_SERVICE_PROGRAM SWITCH
  nsExec::ExecToLog '"$INSTDIR\${SERVICE_PROGRAM}" ${SWITCH} ${PRODUCT}'
!macroend

Section "${DISPLAY_NAME}"
  SectionIn RO
  SetShellVarContext all
  ; Before anything is extracted there: the installation folder, and every
  ; folder on its way from the drive's root, must be such that no other
  ; user can change it or swap a folder on the way (a custom /D= folder
  ; under one that users may change is refused); missing ones are created
  ; so. The check runs from a folder of the installer's own that only SYSTEM
  ; and the administrators may change, not from the folder it checks, nor
  ; from the plug-in folder itself: run as SYSTEM, that lies in the system's
  ; temporary folder, where users may add files. A name someone made there
  ; first makes the installation fail.
  InitPluginsDir
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${CHECK_FOLDER_SECURITY}", i 1, *p .r1, p 0) i .r0'
  ${If} $0 != 0
    System::Call '*(i 12, p r1, i 0) p .r2'
    System::Call 'kernel32::CreateDirectoryW(w "$PLUGINSDIR\check", p r2) i .r0'
    System::Free $2
    System::Call 'kernel32::LocalFree(p r1)'
  ${EndIf}
  ${If} $0 == 0
    MessageBox MB_ICONSTOP "The installer could not make a folder only administrators may change." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  File "/oname=$PLUGINSDIR\check\${SERVICE_PROGRAM}" "${QM_BIN}/${SERVICE_PROGRAM}"
  nsExec::ExecToLog '"$PLUGINSDIR\check\${SERVICE_PROGRAM}" -secure-path "$INSTDIR"'
  Pop $0
  ${If} $0 != 0
    MessageBox MB_ICONSTOP "Other users than administrators could change $INSTDIR or a folder on its way: choose another folder." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  SetOutPath "$INSTDIR"
  !insertmacro QM_EACH_FILE QM_INSTALL_FILE
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${CONFIG_KEY}" "libFilePath" "$INSTDIR"
  WriteRegStr HKLM "${CONFIG_KEY}" "updateFilePath" "${STAGING}"
  ; The release installed: the version no update may go below (the updaters
  ; read it from here alone, where only administrators write).
  WriteRegStr HKLM "${CONFIG_KEY}" "releaseVersion" "${QM_VERSION}"

  WriteRegStr HKCR "${SCHEME_KEY}" "" "URL:${DISPLAY_NAME}"
  WriteRegStr HKCR "${SCHEME_KEY}" "URL Protocol" ""
  WriteRegStr HKCR "${SCHEME_KEY}\DefaultIcon" "" '"$INSTDIR\${HOST}",0'
  WriteRegStr HKCR "${SCHEME_KEY}\shell\open\command" "" '${OPEN_COMMAND}'

  ; An earlier installation's service may name another folder: replace it.
  ; -install first gives the installation folder, wherever it is, and the
  ; product's folders under the common application data folder (the
  ; staging folder among them, created there) owners and access lists that
  ; no other user can change, refusing a folder another user made a link.
  !insertmacro QM_SERVICE_PROGRAM -uninstall
  Pop $0
  !insertmacro QM_SERVICE_PROGRAM -install
  Pop $0
  ${If} $0 != 0
    ; The updaters would rely on folders other users may change: say so and fail.
    MessageBox MB_ICONSTOP "The updater service could not be registered ($0)." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${DISPLAY_NAME}.lnk" "$INSTDIR\${HOST}" "" "$INSTDIR\${HOST}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${QM_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${HOST}",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The folder without a trailing backslash, made full; in $R0.
!macro QM_TIDY_FOLDER FOLDER
  StrCpy $R0 "${FOLDER}"
  StrCpy $R1 "$R0" "" -1
  ${If} $R1 == "\"
    StrCpy $R0 "$R0" -1
  ${EndIf}
  GetFullPathName $R0 "$R0"
!macroend

; The uninstaller removes the installation it was given only when it is the
; one the registry names: `_?=` that is quoted or not last is not read as
; the folder, and the uninstaller would then take its own folder for the
; installation, remove the keys and the uninstall entry there and leave
; every file, so that nothing could uninstall them any more. It refuses
; before it removes anything (exit code 2, a box unless silent).
Function un.onInit
  SetShellVarContext all
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  !insertmacro QM_TIDY_FOLDER "$INSTDIR"
  StrCpy $1 $R0
  ${If} $0 != ""
    !insertmacro QM_TIDY_FOLDER "$0"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $1 != $R0
    MessageBox MB_ICONSTOP "$1 is not the installation of ${DISPLAY_NAME} ($0): nothing was removed. Run the uninstaller from the list of installed programs, or a copy of it with /S _?=<installation folder> last and unquoted." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  ; The service names a program in this folder: it goes first.
  !insertmacro QM_SERVICE_PROGRAM -uninstall
  Pop $0
  ; Users write to the staging folder: it is removed by the service program,
  ; which follows none of the links they may have put there (RMDir /r
  ; would delete what they point to, with the administrator's rights).
  !insertmacro QM_SERVICE_PROGRAM -remove-staging
  Pop $0

  !insertmacro QM_EACH_FILE QM_REMOVE_FILE
  ; The manifest of the last update the updaters applied, and what an update
  ; stopped half-way left (inside the installation folder, which only
  ; administrators can change: no link of another user's can be there).
  Delete "$INSTDIR\update-manifest.txt"
  RMDir /r "$INSTDIR\qmUpdate.work"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Not recursive: whatever else lies in the folder is not ours to remove.
  RMDir "$INSTDIR"
  ${If} "$INSTDIR" == "${DEFAULT_FOLDER}"
    RMDir "${VENDOR_FOLDER}"
  ${EndIf}

  Delete "${MENU_FOLDER}\${DISPLAY_NAME}.lnk"
  RMDir "${MENU_FOLDER}"

  ; The scheme only while it still starts this installation's host.
  ReadRegStr $0 HKCR "${SCHEME_KEY}\shell\open\command" ""
  ${If} $0 == '${OPEN_COMMAND}'
    DeleteRegKey HKCR "${SCHEME_KEY}"
  ${EndIf}

  DeleteRegKey HKLM "${CONFIG_KEY}"
  DeleteRegKey /ifempty HKLM "SOFTWARE\${VENDOR}\${PRODUCT}"
  DeleteRegKey /ifempty HKLM "SOFTWARE\${VENDOR}"

  RMDir "${STAGING_PARENT}"
  RMDir "$APPDATA\${VENDOR}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
