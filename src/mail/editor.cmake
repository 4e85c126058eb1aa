# The template editor and its two dialogs.
list(APPEND MAIL_SOURCES
    frmMailEditor.cpp frmMailEditor_commands.cpp frmMailEditor_print.cpp frmMailEditor.h
    frmMailEditorText.cpp frmMailEditorText.h
    frmTemplate.cpp frmTemplate.h
    frmFieldTags.cpp frmFieldTags.h)
