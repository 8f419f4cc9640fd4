# Draws the mode-9 title screen with dirmgr-script in a scratch directory, for the icon.
# -DSCRIPT=dirmgr-script -DDIRCMD=dircmd -DWORK=dir -DOUT=title.png
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/CONFIG.DTA "9\r\n")
foreach(notice ASPMSG.HLP WTY.HLP SWR.HLP)
  file(WRITE ${WORK}/${notice} "\r\n")
endforeach()
file(WRITE ${WORK}/keys "xxx")
execute_process(COMMAND ${CMAKE_COMMAND} -E env COMSPEC=${DIRCMD} ${SCRIPT} --keys keys --png ${OUT}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dirmgr-script could not draw the title: ${status}")
endif()
file(REMOVE_RECURSE ${WORK})
