// Controller network library: the calls through which the console and the path planner
// talk to the servo controllers on one multi-drop bus.
//
// Every command returns nonzero when the controller accepted it and 0 on a communication
// failure. The readers (VekGetStat, ServoGet...) answer from the last reply of that
// controller, which every command refreshes; they cost no bus traffic.
//
// The port name "SIM" opens the simulated machine of vekbus/sim.h.
//
// Units: positions in encoder counts (int32); velocities in counts per servo tick x 65536;
// accelerations in counts per servo tick^2 x 65536; one servo tick is 1/1953.12 s.
//
// Byte meanings (status, auxiliary, stop control, trajectory modes, homing modes) are
// documented beside the constants below.
#ifndef VEKBUS_VEKBUS_H
#define VEKBUS_VEKBUS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int      VekInit(const char* port, unsigned int baud);   // number of controllers found
void     VekShutdown(void);
void     ErrorPrinting(int on);
void     SimpleMsgBox(const char* text);
void     ErrorMsgBox(const char* text);
int      VekNoOp(uint8_t addr);                          // 0 = communication failure
int      VekDefineStatus(uint8_t addr, uint8_t items);
int      VekGetStatItems(uint8_t addr);                  // items in the low byte
uint8_t  VekGetStat(uint8_t addr);
uint8_t  ServoGetAux(uint8_t addr);
int32_t  ServoGetPos(uint8_t addr);
int16_t  ServoGetPError(uint8_t addr);
uint8_t  ServoGetNPoints(uint8_t addr);
int      ServoSetIoCtrl(uint8_t addr, uint8_t ioctrl);
uint8_t  ServoGetIoCtrl(uint8_t addr);
int      ServoStopMotor(uint8_t addr, uint8_t stopctrl);
uint8_t  ServoGetStopCtrl(uint8_t addr);
int      ServoClearBits(uint8_t addr);
int      ServoSetGain(uint8_t addr, int16_t kp, int16_t kd, int16_t ki, int16_t il,
                      uint8_t ol, uint8_t cl, int16_t el, uint8_t sr, uint8_t dc);
int      ServoSetPhase(uint8_t addr, int padv, int poff, int maxpwm);
int      ServoLoadTraj(uint8_t addr, uint8_t mode, int32_t pos, int32_t vel, int32_t acc, uint8_t pwm);
int      ServoSetHoming(uint8_t addr, uint8_t mode);
int      ServoResetRelHome(uint8_t addr);
int      ServoInitPath(uint8_t addr);
int      ServoAddPathpoints(uint8_t addr, int npoints, const int32_t* points, int freq);
int      ServoStartPathMode(uint8_t groupaddr, uint8_t leaderaddr);

// Where SimpleMsgBox and ErrorMsgBox go. The handler returns once the operator has
// acknowledged the message. With none installed (NULL) the text is printed to standard
// error and the call returns at once. isError is 1 for ErrorMsgBox.
typedef void (*VekMessageHandler)(const char* text, int isError, void* user);
void     VekSetMessageHandler(VekMessageHandler handler, void* user);

#ifdef __cplusplus
}
#endif

#endif
