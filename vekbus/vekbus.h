// Controller network library: the calls through which the console and the path planner
// talk to the servo controllers on one multi-drop bus.
//
// Every command returns nonzero when the controller accepted it and 0 on a communication
// failure. The readers (VekGetStat, ServoGet...) answer from the last reply of that
// controller, which every command refreshes; they cost no bus traffic.
//
// The port name "SIM" opens the simulated machine of vekbus/sim.h; any other name is the
// path of a serial device speaking the protocol of docs/protocol.md.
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
// Why the last VekInit found other than three controllers, in words for the operator: the
// port and the system's reason when it could not be opened ("/dev/ttyUSB0: Permission
// denied"), or which addresses answered. Empty after a VekInit that found three.
// A port name other than "SIM" is a serial device path; controllers are looked for at
// addresses 1 to 8.
const char* VekLastError(void);

typedef void (*VekMessageHandler)(const char* text, int isError, void* user);
void     VekSetMessageHandler(VekMessageHandler handler, void* user);

// Controller calls (commands and status readers) made while no network was open after a
// VekInit: after VekShutdown, or after a VekInit that opened nothing, since the program
// began. They reach no controller (commands return 0, readers 0), and a console makes
// none: once its communication stop has shut the network down, nothing more may ask a
// controller anything. For tests and tools that watch for such calls.
long     VekCallsAfterShutdown(void);

// ---- Byte meanings -------------------------------------------------------------------

#define VEK_TICKS_PER_SECOND 1953.12  // servo ticks per second
#define VEK_BAUD 115200               // the line rate the console opens the network with

enum {
  // Status byte (VekGetStat).
  VEK_STAT_MOVE_DONE = 0x01,    // position mode: target reached; velocity mode: commanded
                                // velocity reached; clear while path points are executing
  VEK_STAT_DISABLED = 0x08,     // the enable (emergency-stop) input is open: every servo is
                                // off and none can be switched on until it closes
  VEK_STAT_POS_ERR_TRIP = 0x10, // latched: the servo switched itself off when the position
                                // error passed the error limit; ServoClearBits or stop bit
                                // 0x20 clears it
  VEK_STAT_HOME_SWITCH = 0x20,  // home switch input: set while the axis is on the switch
  VEK_STAT_WATCHDOG = 0x40,     // the device watchdog stopped the axis (no command reached it
                                // for its set time while it moved); a stop byte, ServoClearBits
                                // or a new motion clears it
  VEK_STAT_HOME_ARMED = 0x80,   // a home search is armed; clears once home is captured and
                                // the axis has come to rest
  // 0x02, 0x04: reserved, always 0.

  // Auxiliary status byte (ServoGetAux).
  VEK_AUX_SERVO_ON = 0x04,      // the position loop drives the motor
  VEK_AUX_HOME_CAPTURED = 0x20, // home captured since the search was armed
  VEK_AUX_PATH_MODE = 0x40,     // executing path points
  // 0x01, 0x02, 0x08, 0x10, 0x80: reserved, always 0.

  // Stop-control byte (ServoStopMotor; ServoGetStopCtrl reads back the last byte sent).
  //   5 (enable + abrupt stop): servo on, holding position.  2 or 3: servo off.
  //   (byte AND 0x01) = 1: releases any stop; the servo stays as it was and follows path
  //   points. A servo that is off stays off on 1: only a stop bit switches it on.
  VEK_STOP_AMP_ENABLE = 0x01,   // without it the servo is off
  VEK_STOP_MOTOR_OFF = 0x02,    // servo off; the commanded position follows the actual one
  VEK_STOP_ABRUPT = 0x04,       // stop at once and hold the commanded position (servo on)
  VEK_STOP_SMOOTH = 0x08,       // decelerate at the loaded acceleration, then hold (servo on)
  VEK_STOP_RESET_FAULT = 0x20,  // clears the latched error-limit trip; sent at power-up
  // 0x10, 0x40, 0x80: reserved, ignored.
  // A holding stop (0x04 or 0x08) keeps the axis from following path points until it is
  // released, by a byte without stop bits or by a trajectory command with 0x80.

  // Trajectory mode byte (ServoLoadTraj).
  VEK_TRAJ_LOAD_POS = 0x01,     // load the position argument (counts)
  VEK_TRAJ_LOAD_VEL = 0x02,     // load the velocity argument (counts/tick x 65536, magnitude)
  VEK_TRAJ_LOAD_ACC = 0x04,     // load the acceleration (counts/tick^2 x 65536, magnitude);
                                // 0 means no ramp: the velocity changes within one tick
  VEK_TRAJ_LOAD_PWM = 0x08,     // load the PWM byte (stored; the model has no open loop)
  VEK_TRAJ_SERVO = 0x10,        // position-loop motion; without it a start moves nothing
  VEK_TRAJ_VELOCITY = 0x20,     // velocity mode: run at the loaded velocity (0 = come to rest);
                                // without it: trapezoidal move to the loaded position
  VEK_TRAJ_REVERSE = 0x40,      // velocity mode: run in the negative direction
  VEK_TRAJ_START = 0x80,        // start now (also releases a holding stop); without it the
                                // values are only loaded
  // In use: 0x84 load acceleration; 0x93 move to position at velocity; 0xB2 run at velocity;
  // 0xF2 run reversed. A motion start ends path mode.

  // Homing mode byte (ServoSetHoming); status 0x80 is set while armed. Mode 0 disarms.
  VEK_HOME_STOP = 0x01,         // bring the axis to rest (loaded acceleration) at the capture;
                                // without it 0x80 clears at the capture and motion goes on
  VEK_HOME_ON_SWITCH_ON = 0x10, // capture when the switch input turns on
  VEK_HOME_ON_SWITCH_OFF = 0x20,// capture when the switch input turns off
  // In use: 0x11 and 0x21. ServoResetRelHome makes positions count from the captured home
  // (from count 0 of the power-on position counter when none was captured).

  // Status items (VekDefineStatus): stored and read back. The simulated controller's
  // replies always carry status, position, aux, position error and path count.
  VEK_ITEM_POS = 0x01,
  VEK_ITEM_AD = 0x02,
  VEK_ITEM_VEL = 0x04,
  VEK_ITEM_AUX = 0x08,
  VEK_ITEM_HOME = 0x10,
  VEK_ITEM_ID = 0x20,
  VEK_ITEM_PERROR = 0x40,
  VEK_ITEM_NPOINTS = 0x80,

  // Path mode.
  VEK_PATH_CAPACITY = 128,      // points a path buffer holds; a batch that does not fit is
                                // refused whole (the command returns 0)
  VEK_MAX_BATCH = 7,            // points per ServoAddPathpoints
  VEK_GROUP_ALL = 0xFF,         // group address of every controller (ServoStartPathMode);
                                // leader 0: no controller replies
};
// I/O control byte (ServoSetIoCtrl): output and limit configuration of the board; stored
// and read back, no effect in the simulated machine.
// Gains (ServoSetGain): stored; of them the simulated machine uses the error limit el
// (counts, 0 = no limit). Phasing (ServoSetPhase): stored.

#ifdef __cplusplus
}
#endif

#endif
